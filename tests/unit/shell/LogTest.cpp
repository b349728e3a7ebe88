/*
 * Tests Log. Each category accessor hands back one stored Logger whose subsystem is the main
 * bundle's identifier, and make builds a logger for any category. Lines logged through a logger
 * reach a LogCapture with their level, category and formatted message. The accessor also yields
 * the same instance when first used from several threads at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Nimbaro/shared/Log.hpp"
#include "platform/foundation/Bundle.hpp"

namespace nb {
namespace {

TEST(LogTest, EachCategoryIsOneLoggerOfTheBundleIdentifier) {
  struct Category {
    // A pointer to an accessor that returns a reference, so the addresses from two calls can be
    // compared.
    const Logger& (*logger)();
    const char* name;
  };
  const Category categories[] = {{&Log::app, "app"},     {&Log::menuBar, "menuBar"},
                                 {&Log::askNB, "askNB"}, {&Log::settings, "settings"},
                                 {&Log::push, "push"},   {&Log::spotlight, "spotlight"}};
  for (const Category& c : categories) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.logger().category(), c.name);
    EXPECT_EQ(c.logger().subsystem(), Bundle::main().bundleIdentifier());
    EXPECT_EQ(&c.logger(), &c.logger());
  }
  Logger made = Log::make("widgets");
  EXPECT_EQ(made.category(), "widgets");
  EXPECT_EQ(made.subsystem(), Bundle::main().bundleIdentifier());
}

TEST(LogTest, LoggedLinesCarryTheCategoryAndPublicArguments) {
  LogCapture capture;
  // The %{public}s argument is substituted into the captured message as plain text.
  Log::push().error("UN authorization request failed: %{public}s", "denied");
  ASSERT_EQ(capture.records().size(), 1u);
  const LogRecord r = capture.records().front();
  EXPECT_EQ(r.level, LogLevel::Error);
  EXPECT_EQ(r.category, "push");
  EXPECT_EQ(r.message, "UN authorization request failed: denied");
}

TEST(LogTest, FirstUseFromManyThreadsMakesOneLogger) {
  std::vector<const Logger*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &Log::spotlight(); });
  }
  for (auto& t : threads) t.join();
  // All 8 threads must see one address; the set collapses equal pointers, so its size is 1.
  EXPECT_EQ(std::set<const Logger*>(seen.begin(), seen.end()).size(), 1u);
}

}  // namespace
}  // namespace nb
