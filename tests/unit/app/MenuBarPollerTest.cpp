// The poller follows the menu-bar switch from the moment it is made.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Nimbaro/shell/MenuBarPoller.hpp"
#include "Nimbaro/shell/SettingsStore.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"

namespace nb {
namespace {

class MenuBarPollerTest : public testing::Test {
 protected:
  // A static counter gives each call a differently named suite, so no test sees another's stored
  // switch. The switch is set before the poller is built.
  std::unique_ptr<SettingsStore> makeSettings(bool menuBarEnabled) {
    static int counter = 0;
    auto suite = DefaultsSuite::open("nb.test.poller." + std::to_string(++counter));
    if (!suite) throw std::runtime_error("cannot open a test suite");
    auto settings = std::make_unique<SettingsStore>(suite);
    settings->menuBarEnabled = menuBarEnabled;
    return settings;
  }
  // One "poller starting" line is logged for each actual start.
  std::size_t startLines() const { return log.count("poller starting"); }

  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  LogCapture log;
};

TEST_F(MenuBarPollerTest, StartsByItselfWhenTheItemIsEnabledAndALaterStartChangesNothing) {
  auto settings = makeSettings(true);
  MenuBarPoller poller(*settings);
  // Building the poller only queues its first start; it runs when the queue is drained.
  EXPECT_FALSE(poller.isRunning.get());  // the start is a job of its own
  executor.runUntilIdle();
  EXPECT_TRUE(poller.isRunning.get());
  // Calling start while the poller is already running logs no second line.
  poller.start();
  EXPECT_EQ(startLines(), 1u);
}

TEST_F(MenuBarPollerTest, FollowsTheSwitch) {
  auto settings = makeSettings(false);
  MenuBarPoller poller(*settings);
  executor.runUntilIdle();
  poller.start();  // switched off: nothing happens
  EXPECT_FALSE(poller.isRunning.get());
  EXPECT_EQ(startLines(), 0u);

  struct Step {
    bool enabled;
    bool running;
    std::size_t startLines;
  };
  // Each step sets the switch and drains the queue. A repeated true does not restart the poller,
  // false stops it, and true again starts it a second time.
  for (const Step& step :
       {Step{true, true, 1}, Step{true, true, 1}, Step{false, false, 1}, Step{true, true, 2}}) {
    settings->menuBarEnabled = step.enabled;
    executor.runUntilIdle();
    EXPECT_EQ(poller.isRunning.get(), step.running) << step.enabled;
    EXPECT_EQ(startLines(), step.startLines) << step.enabled;
  }
}

TEST_F(MenuBarPollerTest, AQueuedSwitchChangeAfterThePollerIsGoneIsDropped) {
  auto settings = makeSettings(true);
  { MenuBarPoller poller(*settings); }
  executor.runUntilIdle();
  EXPECT_EQ(startLines(), 0u);
}

}  // namespace
}  // namespace nb
