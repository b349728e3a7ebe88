#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/web/PopoutWindowController.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/web/DownloadDelegate.hpp"
#include "platform/web/NavigationDelegate.hpp"
#include "platform/web/ScriptMessageHandler.hpp"
#include "platform/web/UIDelegate.hpp"

namespace nb {

class Download;
class DownloadNotices;
class DownloadsInProgress;
class PageLoadFailure;
class TokenCache;
class WebProcessRecovery;
class WebState;
class WebView;

// The delegate of one dashboard web view and of the pop-out windows it opens. It keeps the
// in-app hosts inside the application and sends links the user clicked elsewhere to the
// default browser (http, https and mailto only), turns new-window requests into tabs,
// pop-outs or browser visits, saves files the view cannot show into the user's own download
// folder and opens them when complete (never one that can run), refreshes the owner flag
// after page loads, grants camera and microphone to the service's own origins only, and
// serves the page bridge (external links, the session token, the device token) for those
// origins alone. Main thread only.
class WebViewContainer::Coordinator final : public NavigationDelegate,
                                            public UIDelegate,
                                            public DownloadDelegate,
                                            public ScriptMessageHandler,
                                            public std::enable_shared_from_this<Coordinator> {
 public:
  // The in-process notification that carries the push device token (lower-case hex text).
  static constexpr std::string_view apnsTokenReceived = "NimbaroAPNsTokenReceived";
  // A download whose suggested name leaves nothing usable is saved under this name.
  static constexpr std::string_view defaultDownloadName = "Nimbaro-export";
  static constexpr int defaultPopoutWidth = 1200;
  static constexpr int defaultPopoutHeight = 720;

  // What a coordinator works with; shared() gives the process's own. Tests give their own.
  struct Environment {
    WebState* webState = nullptr;
    // The service client's token cache, which the page pushes its session token into.
    TokenCache* apiClient = nullptr;
    NotificationCenter* notificationCenter = nullptr;
    std::function<void()> refreshOwnerGate;
    std::function<bool()> workspacesEnabled;
    // Opens an in-app address as a new active tab; false when none could be opened.
    std::function<bool(const URL&)> openNewTab;
    // Makes and shows a pop-out window of that size around the view.
    std::function<std::shared_ptr<PopoutWindowController>(std::shared_ptr<WebView>, int width,
                                                          int height)>
        makePopoutWindow;
    // The user's own folder in which every download gets a folder of its own: it and the
    // folder above it are made for this user alone (0700) or refused (PrivateFolder).
    std::function<std::filesystem::path()> downloadsDirectory;
    // Hand an address or a finished file to the desktop; false when nothing could open it.
    std::function<bool(const URL&)> openURL;
    std::function<bool(const std::string&)> openFile;
    // Tells the user something they must know, in the window (a message and a detail);
    // the last argument (may be empty) runs once the message is dismissed.
    std::function<void(const std::string&, const std::string&, std::function<void()>)> tellUser;
    // The running downloads the window shows, with their progress and a cancel button.
    DownloadsInProgress* downloadsInProgress = nullptr;
    // Bytes free to this user on the disk that holds the folder; none when unknown.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace;

    static Environment shared();
  };

  explicit Coordinator(Environment environment = Environment::shared());
  // Running downloads leave the window's list: nothing is told of them any more.
  ~Coordinator() override;
  Coordinator(const Coordinator&) = delete;
  Coordinator& operator=(const Coordinator&) = delete;

  const Environment& environment() const { return environment_; }

  // The device-token observer the factory registered; removed when the coordinator goes.
  std::optional<NotificationCenter::ObserverToken> tokenObserver;
  // Destination of every running download.
  std::map<const Download*, std::string> downloadDestinations;
  // The open pop-out windows.
  std::vector<std::shared_ptr<PopoutWindowController>> popoutWindowControllers;

  // What the dashboard view does when its web process ends; set by the factory.
  std::shared_ptr<WebProcessRecovery> processRecovery;
  // What the dashboard view does when its page cannot be loaded; set by the factory.
  std::shared_ptr<PageLoadFailure> loadFailure;

  // Subscribes to the device-token broadcast on the environment's notification centre.
  void observeDeviceToken();

  // MARK: NavigationDelegate
  NavigationActionPolicy decidePolicyForNavigationAction(WebView& webView,
                                                         const NavigationAction& action) override;
  NavigationResponsePolicy decidePolicyForNavigationResponse(
      WebView& webView, const NavigationResponse& response) override;
  void didFinishNavigation(WebView& webView) override;
  // A load of the dashboard view starts, or fails (shown in its tab, see PageLoadFailure).
  void didStartProvisionalNavigation(WebView& webView) override;
  void didFailNavigation(WebView& webView, const WebError& error) override;
  bool showsLoadFailure(WebView& webView, const WebError& error) override;
  void navigationDidBecomeDownload(WebView& webView,
                                   const std::shared_ptr<Download>& download) override;
  // The dashboard view's own recovery, or a pop-out's (reloaded once, never in a loop).
  void webContentProcessDidTerminate(WebView& webView, WebProcessTermination reason) override;

  // MARK: UIDelegate
  std::shared_ptr<WebView> createWebView(WebView& opener, const NavigationAction& action) override;
  void webViewReadyToShow(WebView& webView, const WindowFeatures& features) override;
  PermissionDecision decideMediaCapturePermission(WebView& webView,
                                                  const MediaCaptureRequest& request) override;

  // MARK: DownloadDelegate
  // Refuses a download whose announced size is more than the disk has free.
  std::optional<std::string> decideDestination(Download& download,
                                               const std::string& suggestedFilename) override;
  void downloadDidReceiveData(Download& download) override;
  // Opens the file when the user started the download (a click or key press in its page in
  // the last few seconds, UserActivation) and it cannot run; otherwise the user is told
  // where it is, one message for a burst.
  void downloadDidFinish(Download& download) override;
  // Removes what was written: a full disk leaves no partial file behind.
  void downloadDidFail(Download& download, const WebError& error) override;

  // MARK: Bridge
  void didReceiveScriptMessage(const ScriptMessage& message) override;
  // Opens the address with its default application, from the main queue; the user is told
  // when nothing can open it.
  void openExternally(URL url);
  // Opens a finished download with its default application, from the main queue, unless it
  // can run something or the user did not start it (`userStarted`): then the user is told
  // where it was saved instead. The user is also told when nothing can open it.
  // `contentType` is what the server called it.
  void openFileExternally(std::string path, std::string contentType = {}, bool userStarted = true);
  // Writes the session token and its expiry into the service client's token cache, both
  // every time, from a main-actor task.
  void applyClerkToken(std::optional<std::string> token, std::optional<Date> expiresAt);
  // Hands a broadcast device token to the shared web state's current view, if any.
  void injectDeviceToken(const Notification& notification);

  // The name a suggested download file name is saved under inside its own folder: the last
  // path component only, never "." or "..", without control characters, short enough that
  // the engine's temporary suffix still fits in a file name (its extension kept);
  // "Nimbaro-export" when nothing usable is left.
  static std::string downloadFileName(std::string_view suggested);
  // The longest name downloadFileName gives, in bytes.
  static constexpr std::size_t maximumDownloadNameBytes = 255 - 11;  // ".wkdownload"
  // The page script that hands the device token to the page (apostrophes already removed).
  static std::string deviceTokenScript(const std::string& token);
  // The address of a navigation or response, also when the engine's text needed encoding.
  static std::optional<URL> addressOf(const std::optional<URL>& url, const std::string& text);
  // Whether a page view can show an address of this kind (http, https, about, blob, data).
  static bool viewsLoad(const URL& url);

 private:
  // Whether the user's last click or key press in `opener` may still open a new tab or
  // window, spending it: one user action opens at most one, as browsers count it.
  bool spendUserAction(WebView& opener, const NavigationAction& action);
  std::shared_ptr<WebView> makePopoutWebView(WebView& opener);
  void openInAppLink(std::weak_ptr<WebView> opener, URL url);
  void removePopout(const PopoutWindowController* controller);
  // Opens an address outside the application for a navigation the user started: only
  // http, https and mailto addresses, only for a real click (`userStarted`). Anything else is
  // refused with a log line.
  void openOutside(const URL& url, bool userStarted);
  // The folder a new download goes to (made for this user alone); empty, with the reason,
  // when there is none.
  std::filesystem::path newDownloadFolder(std::string& reason) const;

  Environment environment_;
  // The pop-out views whose process ended, each with its own recovery.
  std::vector<std::unique_ptr<WebProcessRecovery>> popoutRecoveries_;
  // Pop-up views handed to the engine, waiting for their window features.
  std::vector<std::shared_ptr<WebView>> pendingPopouts_;
  // What a running download needs besides its destination.
  struct RunningDownload {
    // A click or key press in its page came in the last few seconds when it started.
    bool userStarted = false;
    // Its entry in the downloads the window shows.
    std::optional<std::uint64_t> shownAs;
  };
  std::map<const Download*, RunningDownload> running_;
  // The user was told that the download folder cannot be used.
  bool downloadFolderRefusalTold_ = false;
  // The download notices of this page (and its pop-outs).
  std::shared_ptr<DownloadNotices> notices_;
  // Ends a download's life here: its entry in the window's list and its record.
  RunningDownload forget(const Download& download);
};

}  // namespace nb
