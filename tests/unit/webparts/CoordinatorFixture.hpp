#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/DownloadsInProgress.hpp"
#include "Nimbaro/web/WeakScriptMessageHandler.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/web/FakeWebView.hpp"
#include "support/TempDir.hpp"

namespace nb::test {

// The service on https://nimbaro.app with a known in-app list, whatever the build says.
inline void useTestHosts() {
  BuildSettings s = Bundle::main().settings();
  s.serviceBaseURL = "https://nimbaro.app";
  s.inAppHosts = {"nimbaro.app", "nimbaro.com", "clerk.com", "accounts.dev", "stripe.com"};
  Bundle::main().overrideSettings(s);
}

// A pop-out window without a display: remembers its size and lets the test close it.
class FakePopout final : public PopoutWindowController {
 public:
  FakePopout(std::shared_ptr<WebView> view, int w, int h)
      : view_(std::move(view)), width(w), height(h) {}
  std::shared_ptr<WebView> webView() const override { return view_; }
  void setWillCloseHandler(std::function<void()> handler) override {
    willClose_ = std::move(handler);
  }
  void close() {
    if (willClose_) willClose_();
  }

 private:
  std::shared_ptr<WebView> view_;
  std::function<void()> willClose_;

 public:
  const int width;
  const int height;
};

// A coordinator on its own collaborators: a web state, a service client, a notification
// centre, counters for the owner-flag refreshes and new tabs, fake pop-outs and a temporary
// download root; opened addresses and files are recorded, not launched, and what the user is
// told is kept in `told`.
class CoordinatorTest : public testing::Test {
 protected:
  using Coordinator = WebViewContainer::Coordinator;

  CoordinatorTest() { useTestHosts(); }

  Coordinator::Environment environment() {
    Coordinator::Environment e;
    e.webState = &webState;
    e.apiClient = &api;
    e.notificationCenter = &center;
    e.refreshOwnerGate = [this] { ++ownerRefreshes; };
    e.workspacesEnabled = [this] { return workspacesEnabled; };
    e.openNewTab = [this](const URL& url) {
      if (!newTabsAccepted) return false;
      newTabs.push_back(url);
      return true;
    };
    e.makePopoutWindow = [this](std::shared_ptr<WebView> view, int w, int h) {
      auto popout = std::make_shared<FakePopout>(std::move(view), w, h);
      popouts.push_back(popout);
      return popout;
    };
    e.downloadsDirectory = [this] { return temp.path() / "downloads"; };
    e.openURL = [this](const URL& url) { return urlsOpen && Workspace::shared().openURL(url); };
    e.openFile = [this](const std::string& path) {
      return filesOpen && Workspace::shared().openFile(path);
    };
    e.tellUser = [this](const std::string& message, const std::string& detail,
                        std::function<void()> dismissed) {
      told.push_back({message, detail});
      if (dismissed) dismissals.push_back(std::move(dismissed));
    };
    e.downloadsInProgress = &downloadsInProgress;
    e.freeSpace = [this](const std::filesystem::path&) { return freeBytes; };
    return e;
  }

  std::shared_ptr<Coordinator> makeCoordinator() {
    return std::make_shared<Coordinator>(environment());
  }

  // A view served by `coordinator`, as the factory wires it (delegates and bridge handler).
  std::shared_ptr<FakeWebView> makeServedView(const std::shared_ptr<Coordinator>& c) {
    auto view = FakeWebView::make();
    view->setNavigationDelegate(c);
    view->setUIDelegate(c);
    view->configuration()->userContentController->addScriptMessageHandler(
        std::make_shared<WebViewContainer::WeakScriptMessageHandler>(c), "nbMacBridge");
    return view;
  }

  std::vector<std::string> openedURLs() const {
    std::vector<std::string> out;
    for (const auto& o : opened.opened()) {
      if (o.kind == Workspace::Opened::Kind::url) out.push_back(o.target);
    }
    return out;
  }
  std::vector<std::string> openedFiles() const {
    std::vector<std::string> out;
    for (const auto& o : opened.opened()) {
      if (o.kind == Workspace::Opened::Kind::file) out.push_back(o.target);
    }
    return out;
  }

  static URL url(const std::string& text) { return *URL::parse(text); }

  // The user closes every message shown so far.
  void dismissMessages() {
    auto pending = std::exchange(dismissals, {});
    for (auto& dismissed : pending) dismissed();
  }

  ManualExecutor executor;
  ScopedMainExecutor scopedExecutor{executor};
  WebState webState;
  APIClient api{nullptr, "http://127.0.0.1:9", {}};
  NotificationCenter center;
  TempDir temp{"nb-webparts"};
  Workspace::Recording opened;

  struct Told {
    std::string message;
    std::string detail;
  };
  std::vector<Told> told;
  // What runs when each message still on screen is closed.
  std::vector<std::function<void()>> dismissals;
  DownloadsInProgress downloadsInProgress;
  // What the disk has free; none: unknown.
  std::optional<std::uint64_t> freeBytes;
  // False: the desktop has no application for addresses / files.
  bool urlsOpen = true;
  bool filesOpen = true;

  int ownerRefreshes = 0;
  bool workspacesEnabled = false;
  bool newTabsAccepted = true;
  std::vector<URL> newTabs;
  std::vector<std::shared_ptr<FakePopout>> popouts;
};

}  // namespace nb::test
