#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"

namespace nb::test {

// GUI tests of this build's application (src/nimbaro) as a process of its own, against a local
// service of the test's that takes the tokens the dashboard's sign-in page hands over, as the
// real service does.
class ApplicationGuiTest : public GuiTest {
 protected:
  // The program of this build.
  static std::string program();
  // The page loads (GET requests) of `path` among the service's recorded requests; with a
  // ticker, only those whose query names it.
  static std::size_t countPageLoads(const nlohmann::json& requests, const std::string& path,
                                    const std::string& ticker = {});

  // How the program runs against the service: with its address and `arguments`.
  ChildProcess::Options options(std::vector<std::string> arguments = {}) const;
  // Starts the application and waits until its dashboard has loaded the sign-in library.
  void startApplication();

  LocalService service{LocalService::Options{"nb-test-token", {"--accept-page-tokens"}}};
  std::unique_ptr<ChildProcess> app;
};

}  // namespace nb::test
