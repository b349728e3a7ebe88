#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "unit/controller/ControllerFixture.hpp"

namespace nb::test {

inline Tab makeTab(const std::string& id, const std::string& title = "",
                   const std::string& path = "/news") {
  return tab(id, path, title.empty() ? std::nullopt : std::optional<std::string>(title));
}

inline Workspace makeWorkspace(const std::string& id, const std::string& name,
                               std::vector<Tab> tabs,
                               std::optional<std::string> activeTabId = std::nullopt) {
  Workspace w = workspace(id, std::move(tabs), std::move(activeTabId));
  w.name = name;
  return w;
}

// The controller fixture with a settings store on a fresh defaults suite, for the views'
// models that read the tab-bar style and the workspaces switch.
class ViewsTest : public ControllerTest {
 protected:
  std::unique_ptr<SettingsStore> settings;

  void SetUp() override {
    static int counter = 0;
    auto suite = DefaultsSuite::open("nb.test.views." + std::to_string(++counter));
    ASSERT_TRUE(suite);
    settings = std::make_unique<SettingsStore>(std::move(suite));
  }

  // Workspaces "wks_default" (tabs A, B, C; B active) and "wks_research" (tab R).
  WorkspaceController& startWithTwoWorkspaces(const std::string& activeWorkspace = "wks_default") {
    Payload payload;
    payload.activeWorkspaceId = activeWorkspace;
    payload.workspaces = {
        makeWorkspace("wks_default", "Nimbaro",
                      {makeTab("tab_A", "Alpha", "/"), makeTab("tab_B", "Beta", "/news"),
                       makeTab("tab_C", "Gamma", "/screener")},
                      "tab_B"),
        makeWorkspace("wks_research", "Research", {makeTab("tab_R", "Rho", "/briefings")}, "tab_R"),
    };
    return start(std::move(payload));
  }
};

}  // namespace nb::test
