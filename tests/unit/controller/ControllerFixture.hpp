#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/web/FakeWebView.hpp"

namespace nb::test {

using Payload = WorkspaceStore::Payload;
using Workspace = WorkspaceStore::Workspace;
using Tab = WorkspaceStore::Tab;
using namespace std::chrono_literals;

inline URL url(const std::string& text) {
  auto parsed = URL::parse(text);
  if (!parsed) throw std::invalid_argument("not a URL: " + text);
  return *parsed;
}

// A page of the test service.
inline URL page(const std::string& path) {
  return url("https://nimbaro.test" + path);
}

inline Tab tab(const std::string& id, const std::string& path = "/news",
               std::optional<std::string> title = std::nullopt) {
  return Tab{id, title.value_or("Title " + id), page(path), std::nullopt, std::nullopt};
}

inline Workspace workspace(const std::string& id, std::vector<Tab> tabs,
                           std::optional<std::string> activeTabId = std::nullopt) {
  return Workspace{id,
                   "Name " + id,
                   Date(1'700'000'000),
                   Date(1'700'000'000),
                   std::move(tabs),
                   std::move(activeTabId)};
}

// Tabs A, B and C in workspace wks_a, B active, and a second workspace wks_b with tab D: room
// for activations, splits and closes within a workspace and across.
inline Payload threeTabsBesideASecondWorkspace() {
  return {1,
          "wks_a",
          {workspace("wks_a", {tab("A", "/news"), tab("B", "/pro-charts"), tab("C", "/briefings")},
                     "B"),
           workspace("wks_b", {tab("D", "/screener")}, "D")}};
}

// The ids of a workspace's tabs, in order.
inline std::vector<std::string> idsOf(const Workspace& w) {
  std::vector<std::string> ids;
  for (const Tab& t : w.tabs) ids.push_back(t.id);
  return ids;
}

// A controller on fake web views (made by the real factory with a coordinator of its own),
// a private web state, a virtual clock and a store that only records what it is given.
class ControllerTest : public testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor onMain{executor};
  WebState webState;
  std::shared_ptr<std::vector<std::shared_ptr<FakeWebView>>> madeViews =
      std::make_shared<std::vector<std::shared_ptr<FakeWebView>>>();
  WebView::ScopedFactory fakeViews{FakeWebView::factory(madeViews)};

  // What the store hands out at start, and every payload it was given since.
  Payload stored;
  std::vector<Payload> saves;
  // Every view and delegate object the factory made, weakly: the test must not keep them.
  std::vector<std::weak_ptr<WebView>> views;
  std::vector<std::weak_ptr<WebViewContainer::Coordinator>> coordinators;
  std::unique_ptr<WorkspaceController> controller;

  // Starts a controller on `payload`. Views made by the factory are released by the fixture's
  // own list at once, so that only the controller owns them.
  WorkspaceController& start(Payload payload) {
    stored = std::move(payload);
    controller =
        std::make_unique<WorkspaceController>(factory(), persistence(), webState, executor);
    return *controller;
  }

  WorkspaceController::WebViewFactory factory() {
    return [this](const URL& start) {
      WebViewContainer::Coordinator::Environment environment;
      environment.webState = &webState;
      auto made = WebViewContainer::makeWebView(
          start, std::make_shared<WebViewContainer::Coordinator>(std::move(environment)));
      madeViews->clear();
      views.push_back(made.webView);
      coordinators.push_back(made.coordinator);
      return made;
    };
  }

  WorkspaceController::Persistence persistence() {
    return WorkspaceController::Persistence{
        .load = [this] { return stored; },
        .save = [this](const Payload& p) { saves.push_back(p); },
    };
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

  // The cached view of a tab; fails the test when asking made a new one.
  std::shared_ptr<FakeWebView> viewOf(const std::string& tabId) {
    const std::size_t before = views.size();
    auto view = std::dynamic_pointer_cast<FakeWebView>(controller->webView(tabNamed(tabId)));
    EXPECT_EQ(views.size(), before) << "tab " << tabId << " had no cached view";
    return view;
  }

  std::shared_ptr<WebView> currentView() const { return webState.webView(); }

  // Moves the virtual clock; Date::now() follows it.
  void advance(Duration d) { executor.advance(d); }
  Date now() const { return Date(executor.wallClockSeconds()); }
};

}  // namespace nb::test
