#pragma once

#include <memory>

#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"

namespace nb::test {

// GUI tests against the local stand-in service, started once per test process and made the
// service's address before anything builds an address from it (the default tab's URL is built
// once, on first use).
class ServiceGuiTest : public GuiTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static inline std::unique_ptr<LocalService> service_;
};

}  // namespace nb::test
