// The poller follows the menu-bar switch from the moment it is made.
#include <gtest/gtest.h>

#include "PollerFixture.hpp"

namespace nb {
namespace {

using test::PollerFixture;

// Tests that a poller built by PollerFixture follows the settings store's menuBarEnabled switch.
// When enabled it starts by itself in a queued job, and a later start() adds no second start.
// While disabled, start() does nothing. After the poller is made, each flip of the switch starts
// or stops it. A switch change still queued after the poller is released is dropped. Each check
// first runs the executor until idle.
TEST(MenuBarPollerSwitchTest, StartsByItselfWhenTheItemIsEnabledAndALaterStartChangesNothing) {
  PollerFixture f;
  MenuBarPoller& poller = f.make();
  EXPECT_FALSE(poller.isRunning());  // the start is a job of its own
  f.executor.runUntilIdle();
  EXPECT_TRUE(poller.isRunning());
  poller.start();
  EXPECT_EQ(f.log.count("poller starting"), 1u);
}

TEST(MenuBarPollerSwitchTest, FollowsTheSwitch) {
  PollerFixture f(PollerFixture::tuesdayMorning, false);
  MenuBarPoller& poller = f.make();
  f.executor.runUntilIdle();
  poller.start();  // switched off: nothing happens
  EXPECT_FALSE(poller.isRunning());
  EXPECT_EQ(f.log.count("poller starting"), 0u);

  struct Step {
    bool enabled;
    bool running;
    std::size_t startLines;
    std::size_t stopLines;
  };
  // The log counts add up over the steps. Repeating a value, true twice or false twice, must leave
  // both counts where they were. Only real flips add a "poller starting" or "poller stopping"
  // line.
  for (const Step& step : {Step{true, true, 1, 0}, Step{true, true, 1, 0}, Step{false, false, 1, 1},
                           Step{false, false, 1, 1}, Step{true, true, 2, 1}}) {
    f.settings->menuBarEnabled = step.enabled;
    f.executor.runUntilIdle();
    EXPECT_EQ(poller.isRunning(), step.running) << step.enabled;
    EXPECT_EQ(f.log.count("poller starting"), step.startLines) << step.enabled;
    EXPECT_EQ(f.log.count("poller stopping"), step.stopLines) << step.enabled;
  }
}

TEST(MenuBarPollerSwitchTest, AQueuedSwitchChangeAfterThePollerIsGoneIsDropped) {
  PollerFixture f;
  f.make();
  // The fixture's shared pointer is released before the queued start job runs, so that job must
  // find no poller and log nothing.
  f.poller.reset();
  f.executor.runUntilIdle();
  EXPECT_EQ(f.log.count("poller starting"), 0u);
}

}  // namespace
}  // namespace nb
