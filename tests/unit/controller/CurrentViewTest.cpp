// The web state's current view through a run of tab activations, splits and closes: the
// factory makes each new view current, and the controller hands the state to the active tab
// at every activation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControllerFixture.hpp"

namespace nb::test {
namespace {

class CurrentViewTest : public ControllerTest {
 protected:
  void SetUp() override { start(threeTabsBesideASecondWorkspace()); }

  // The id of the active tab of the active workspace.
  std::string activeId() const {
    auto active = controller->activeTab();
    return active ? active->id : std::string("<none>");
  }
};

TEST_F(CurrentViewTest, TheActiveTabsViewIsCurrentAfterEveryStep) {
  std::string opened;
  struct Step {
    const char* label;
    std::function<void()> act;
    // The tab whose view must be current afterwards; empty: the tab opened in the run.
    std::string current;
  } steps[] = {
      {"start", [] {}, "B"},
      {"activate A", [&] { controller->activateTab("A"); }, "A"},
      {"activate A again", [&] { controller->activateTab("A"); }, "A"},
      {"split C beside A", [&] { controller->openSplit("C"); }, "A"},
      {"activate the split tab C", [&] { controller->activateTab("C"); }, "C"},
      {"activate an unknown tab", [&] { controller->activateTab("nope"); }, "C"},
      {"split A beside C", [&] { controller->openSplit("A"); }, "C"},
      {"open a new tab", [&] { opened = controller->openNewTab(page("/news?x=1")); }, ""},
      {"close the split tab A", [&] { controller->closeTab("A"); }, ""},
      {"close the new, active tab", [&] { controller->closeTab(opened); }, "B"},
      {"close an inactive tab", [&] { controller->closeTab("C"); }, "B"},
      {"switch workspace", [&] { controller->switchWorkspace("wks_b"); }, "D"},
      {"switch back", [&] { controller->switchWorkspace("wks_a"); }, "B"},
      {"close the last tab", [&] { controller->closeTab("B"); }, "<replacement>"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.act();
    std::string expected = step.current.empty() ? opened : step.current;
    if (expected == "<replacement>") expected = activeId();
    EXPECT_EQ(activeId(), expected);
    ASSERT_TRUE(currentView());
    EXPECT_EQ(currentView(), viewOf(expected));
  }
}

}  // namespace
}  // namespace nb::test
