#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Nimbaro/shell/SettingsStore.hpp"
#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/web/FakeWebView.hpp"

namespace nb::test {

using Payload = WorkspaceStore::Payload;
using Workspace = WorkspaceStore::Workspace;
using Tab = WorkspaceStore::Tab;

inline URL urlOf(const std::string& text) {
  auto parsed = URL::parse(text);
  if (!parsed) throw std::invalid_argument("not a URL: " + text);
  return *parsed;
}

inline Tab makeTab(const std::string& id, std::string title = "",
                   const std::string& path = "/news") {
  if (title.empty()) title = "Title " + id;
  return Tab{id, std::move(title), urlOf("https://nimbaro.test" + path), std::nullopt,
             std::nullopt};
}

inline Workspace makeWorkspace(const std::string& id, const std::string& name,
                               std::vector<Tab> tabs,
                               std::optional<std::string> activeTabId = std::nullopt) {
  return Workspace{
      id, name, Date(1'700'000'000), Date(1'700'000'000), std::move(tabs), std::move(activeTabId)};
}

inline std::vector<std::string> tabIds(const Workspace& workspace) {
  std::vector<std::string> ids;
  for (const Tab& tab : workspace.tabs) ids.push_back(tab.id);
  return ids;
}

// A workspace controller on stand-in web views, a private web state, a virtual clock, a store
// that only records what it is given, and a settings store on a fresh defaults suite.
class ViewsTest : public testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor onMain{executor};
  WebState webState;
  std::shared_ptr<std::vector<std::shared_ptr<FakeWebView>>> madeViews =
      std::make_shared<std::vector<std::shared_ptr<FakeWebView>>>();
  WebView::ScopedFactory fakeViews{FakeWebView::factory(madeViews)};
  std::unique_ptr<SettingsStore> settings;

  Payload stored;
  std::vector<Payload> saves;
  // How many views the factory made.
  int viewsMade = 0;
  std::unique_ptr<WorkspaceController> controller;

  void SetUp() override {
    static int counter = 0;
    auto suite = DefaultsSuite::open("nb.test.views." + std::to_string(++counter));
    ASSERT_TRUE(suite);
    settings = std::make_unique<SettingsStore>(std::move(suite));
  }

  WorkspaceController& start(Payload payload) {
    stored = std::move(payload);
    WorkspaceController::Persistence persistence{
        .load = [this] { return stored; },
        .save = [this](const Payload& p) { saves.push_back(p); },
    };
    controller = std::make_unique<WorkspaceController>(
        [this](const URL& start) {
          WebViewContainer::Coordinator::Environment environment;
          environment.webState = &webState;
          auto made = WebViewContainer::makeWebView(
              start, std::make_shared<WebViewContainer::Coordinator>(std::move(environment)));
          madeViews->clear();
          ++viewsMade;
          return made;
        },
        std::move(persistence), webState, executor);
    return *controller;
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

  const Payload& current() const { return controller->payload.get(); }

  const Workspace& workspaceNamed(const std::string& id) const {
    for (const Workspace& w : current().workspaces) {
      if (w.id == id) return w;
    }
    throw std::out_of_range("no workspace " + id);
  }

  Tab tabNamed(const std::string& id) const {
    for (const Workspace& w : current().workspaces) {
      for (const Tab& t : w.tabs) {
        if (t.id == id) return t;
      }
    }
    throw std::out_of_range("no tab " + id);
  }
};

}  // namespace nb::test
