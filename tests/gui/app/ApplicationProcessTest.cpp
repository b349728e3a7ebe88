// The real nimbaro executable: one instance per session that takes the links of later
// launches, and a clear refusal without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "ChildProcess.hpp"
#include "support/LocalService.hpp"

namespace nb::test {
namespace {

const std::string kProgram = std::string(NB_BINARY_DIR) + "/src/nimbaro";

// Page loads (GET requests) of `path`, or of any page when none is given.
std::size_t countRequests(const nlohmann::json& requests, const std::optional<std::string>& path) {
  std::size_t n = 0;
  for (const auto& r : requests) {
    if (r.value("method", "") != "GET") continue;
    if (!path || r.value("path", "") == *path) ++n;
  }
  return n;
}

std::string firstPagePath(const nlohmann::json& requests) {
  for (const auto& r : requests) {
    if (r.value("method", "") == "GET") return r.value("path", "");
  }
  return {};
}

TEST(ApplicationProcessTest, ASecondLaunchHandsItsLinkToTheRunningInstance) {
  LocalService service;
  ChildProcess::Options options;
  options.setVariables["NB_SERVICE_BASE_URL"] = service.baseURL();
  ChildProcess first(kProgram, options);

  // The first instance opens its window, whose dashboard asks the service for its start page.
  auto started = service.waitForRequests(
      [](const nlohmann::json& r) { return countRequests(r, std::nullopt) >= 1; },
      std::chrono::seconds(60));
  ASSERT_TRUE(started) << first.standardError();
  const std::string startPath = firstPagePath(*started);

  ChildProcess::Options linkOptions = options;
  linkOptions.arguments = {"nimbaro://stock-detail?ticker=NVDA"};
  ChildProcess second(kProgram, linkOptions);
  EXPECT_EQ(second.waitForExit(std::chrono::seconds(30)), 0) << second.standardError();

  auto shown = service.waitForRequests(
      [](const nlohmann::json& r) { return countRequests(r, "/stock-detail") >= 1; },
      std::chrono::seconds(30));
  ASSERT_TRUE(shown) << first.standardError();
  bool forNVDA = false;
  for (const auto& r : *shown) {
    if (r.value("path", "") == "/stock-detail") {
      forNVDA = r.contains("query") && r["query"].value("ticker", "") == "NVDA";
    }
  }
  EXPECT_TRUE(forNVDA) << shown->dump();
  // Only one application ran: the start page was asked for once.
  EXPECT_EQ(countRequests(*shown, startPath), 1u);
  EXPECT_TRUE(first.running());
  first.terminate();
}

TEST(ApplicationProcessTest, WithoutADisplayItSaysSoAndFails) {
  ChildProcess::Options options;
  options.unsetVariables = {"DISPLAY", "WAYLAND_DISPLAY"};
  ChildProcess app(kProgram, options);
  const auto status = app.waitForExit(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_EQ(app.standardError(), "nimbaro: no display available (DISPLAY/WAYLAND_DISPLAY unset)\n");
}

}  // namespace
}  // namespace nb::test
