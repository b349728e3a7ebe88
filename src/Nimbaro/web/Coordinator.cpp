#include "Nimbaro/web/Coordinator.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <system_error>
#include <utility>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/service/PageSignIn.hpp"
#include "Nimbaro/service/TokenCache.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/web/DownloadNotices.hpp"
#include "Nimbaro/web/DownloadsInProgress.hpp"
#include "Nimbaro/web/NewTabRequestHandler.hpp"
#include "Nimbaro/web/OwnerGate.hpp"
#include "Nimbaro/web/PageLoadFailure.hpp"
#include "Nimbaro/web/PageScript.hpp"
#include "Nimbaro/web/PopoutWindow.hpp"
#include "Nimbaro/web/RunnableFile.hpp"
#include "Nimbaro/web/WebProcessRecovery.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/views/DownloadsWindow.hpp"
#include "platform/async/Executor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/PrivateFolder.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/log/Logger.hpp"
#include "platform/ui/MessageAlert.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/web/Download.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

namespace {

using Coordinator = WebViewContainer::Coordinator;

// Owner-flag refreshes after a finished page load: at once, then when late page scripts have
// had time to set the flag.
constexpr auto kOwnerRefreshSoon = std::chrono::milliseconds(800);
constexpr auto kOwnerRefreshLate = std::chrono::milliseconds(2500);
constexpr std::size_t kMaxKeptExtensionBytes = 16;
// What a page names (an origin, an address) is quoted in log lines up to this length.
constexpr std::size_t kMaxQuotedBytes = 300;

bool isPopoutRequest(const NavigationAction& action, const std::optional<URL>& url) {
  if (!url) return true;
  const std::string& text = url->absoluteString();
  if (text.empty() || text == "about:blank" || action.urlText == "about:blank") return true;
  return url->scheme() == std::optional<std::string>("about");
}

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string cutUTF8(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) return std::string(s);
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

std::string forLog(std::string_view text) {
  return cutUTF8(text, kMaxQuotedBytes);
}

// The user's cache folder: XDG_CACHE_HOME when it is absolute, else ~/.cache.
std::filesystem::path userCacheDirectory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home == '/' ? home : "/") / ".cache";
}

// Bytes this user may still write on the disk that holds `folder`.
std::optional<std::uint64_t> freeSpaceOf(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// Removes what a download that did not finish wrote: its file, the engine's file beside it
// and its folder when nothing else is in it.
void removePartialDownload(const std::string& destination) {
  std::error_code ignored;
  std::filesystem::remove(destination, ignored);
  std::filesystem::remove(destination + ".wkdownload", ignored);
  ::rmdir(std::filesystem::path(destination).parent_path().c_str());
}

}  // namespace

// MARK: - Environment and life

Coordinator::Environment Coordinator::Environment::shared() {
  Environment e;
  e.webState = &WebState::shared();
  e.apiClient = &APIClient::shared();
  e.notificationCenter = &NotificationCenter::defaultCenter();
  e.refreshOwnerGate = [] { OwnerGate::shared().refresh(); };
  e.workspacesEnabled = [] { return SettingsStore::shared().workspacesEnabled.get(); };
  e.openNewTab = [](const URL& url) { return NewTabRequestHandler::open(url); };
  e.makePopoutWindow = [](std::shared_ptr<WebView> view, int width, int height) {
    return std::shared_ptr<PopoutWindowController>(
        PopoutWindow::make(std::move(view), width, height));
  };
  e.downloadsDirectory = [] {
    return userCacheDirectory() / Bundle::main().bundleIdentifier() / "Downloads";
  };
  e.openURL = [](const URL& url) { return Workspace::shared().openURL(url); };
  e.openFile = [](const std::string& path) { return Workspace::shared().openFile(path); };
  e.tellUser = [](const std::string& message, const std::string& detail,
                  std::function<void()> dismissed) {
    MessageAlert::show(message, detail, std::move(dismissed));
  };
  e.downloadsInProgress = &DownloadsInProgress::shared();
  DownloadsWindow::follow(DownloadsInProgress::shared());
  e.freeSpace = freeSpaceOf;
  return e;
}

Coordinator::Coordinator(Environment environment)
    : environment_(std::move(environment)),
      notices_(std::make_shared<DownloadNotices>(environment_.tellUser)) {}

Coordinator::~Coordinator() {
  if (environment_.downloadsInProgress) {
    for (const auto& [download, record] : running_) {
      if (record.shownAs) environment_.downloadsInProgress->remove(*record.shownAs);
    }
  }
  if (tokenObserver && environment_.notificationCenter) {
    environment_.notificationCenter->removeObserver(*tokenObserver);
  }
}

void Coordinator::observeDeviceToken() {
  if (!environment_.notificationCenter) return;
  if (tokenObserver) environment_.notificationCenter->removeObserver(*tokenObserver);
  std::weak_ptr<Coordinator> weak = weak_from_this();
  tokenObserver = environment_.notificationCenter->addObserver(
      std::string(apnsTokenReceived), [weak](const Notification& notification) {
        if (auto self = weak.lock()) self->injectDeviceToken(notification);
      });
}

std::optional<URL> Coordinator::addressOf(const std::optional<URL>& url, const std::string& text) {
  if (url) return url;
  if (text.empty()) return std::nullopt;
  return URL::parseEncodingInvalidCharacters(text);
}

void Coordinator::openOutside(const URL& url, bool userStarted) {
  if (!userStarted) {
    Log::app().error("link to %s not opened: the user did not start it",
                     forLog(url.absoluteString()).c_str());
    return;
  }
  if (!Workspace::canHandOver(url)) {
    Log::app().error(
        "link to %s not opened: only http, https and mailto addresses leave "
        "the application",
        forLog(url.absoluteString()).c_str());
    return;
  }
  openExternally(url);
}

// MARK: - Navigation

NavigationActionPolicy Coordinator::decidePolicyForNavigationAction(
    WebView& /*webView*/, const NavigationAction& action) {
  if (action.shouldPerformDownload) return NavigationActionPolicy::download;
  auto url = addressOf(action.url, action.urlText);
  if (!url) return NavigationActionPolicy::allow;
  if (WebViewContainer::isInAppHost(*url)) return NavigationActionPolicy::allow;
  if (action.navigationType == NavigationType::linkActivated) {
    openOutside(*url, action.isUserGesture);
    return NavigationActionPolicy::cancel;
  }
  // An address no view can show ("nimbaro://…" or "foo://…" set by a script) would leave the
  // engine's "can't be shown" page in place of the page, under that address: the page stays.
  if (!viewsLoad(*url)) {
    Log::app().error("navigation to %s refused: no page view loads such an address",
                     forLog(url->absoluteString()).c_str());
    return NavigationActionPolicy::cancel;
  }
  return NavigationActionPolicy::allow;
}

bool Coordinator::viewsLoad(const URL& url) {
  const std::string scheme = text::lowercased(url.scheme().value_or(""));
  return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "blob" ||
         scheme == "data";
}

NavigationResponsePolicy Coordinator::decidePolicyForNavigationResponse(
    WebView& /*webView*/, const NavigationResponse& response) {
  // A file the server sends to be saved (an export) is saved, even in a type the view could
  // show: showing it would replace the page and leave the user without the file.
  if (response.isAttachment) return NavigationResponsePolicy::download;
  return response.canShowMIMEType ? NavigationResponsePolicy::allow
                                  : NavigationResponsePolicy::download;
}

void Coordinator::didFinishNavigation(WebView& /*webView*/) {
  auto refresh = environment_.refreshOwnerGate;
  if (!refresh) return;
  // Not tied to this coordinator or this page: every finished load asks three times, and the
  // gate reads whichever view is current when each one runs.
  Executor& main = mainExecutor();
  main.post(refresh);
  main.postAfter(kOwnerRefreshSoon, refresh);
  main.postAfter(kOwnerRefreshLate, refresh);
}

void Coordinator::didStartProvisionalNavigation(WebView& webView) {
  if (loadFailure && loadFailure->watches(webView)) loadFailure->loadStarted();
}

void Coordinator::didFailNavigation(WebView& webView, const WebError& error) {
  if (loadFailure && loadFailure->watches(webView)) loadFailure->loadFailed(error);
}

bool Coordinator::showsLoadFailure(WebView& webView, const WebError& /*error*/) {
  return loadFailure && loadFailure->watches(webView) && loadFailure->failed.get();
}

// MARK: - New windows

bool Coordinator::spendUserAction(WebView& opener, const NavigationAction& action) {
  UserActivation& activation = opener.userActivation();
  if (activation.consume(mainExecutor().now(), action.isUserGesture)) return true;
  // A page that opens many windows for one click gets the first and one line here.
  if (activation.firstRefusal()) {
    Log::app().error("new windows refused for %s: one click or key opens at most one tab or window",
                     forLog(opener.url() ? opener.url()->absoluteString() : "a page").c_str());
  }
  return false;
}

std::shared_ptr<WebView> Coordinator::createWebView(WebView& opener,
                                                    const NavigationAction& action) {
  auto url = addressOf(action.url, action.urlText);
  if (!spendUserAction(opener, action)) return nullptr;
  if (isPopoutRequest(action, url)) return makePopoutWebView(opener);

  if (WebViewContainer::isInAppHost(*url)) {
    std::weak_ptr<WebView> weakOpener = opener.weak_from_this();
    std::weak_ptr<Coordinator> weak = weak_from_this();
    mainExecutor().post([weak, weakOpener, link = *url] {
      if (auto self = weak.lock()) self->openInAppLink(weakOpener, link);
    });
    return nullptr;
  }

  openOutside(*url, action.isUserGesture);
  return nullptr;
}

void Coordinator::openInAppLink(std::weak_ptr<WebView> opener, URL url) {
  const bool workspaces = environment_.workspacesEnabled && environment_.workspacesEnabled();
  if (workspaces && environment_.openNewTab && environment_.openNewTab(url)) return;
  // Workspaces off, or no tab could be opened: the page that asked goes there itself.
  if (auto view = opener.lock()) view->load(WebLoadRequest(std::move(url)));
}

std::shared_ptr<WebView> Coordinator::makePopoutWebView(WebView& opener) {
  auto popup = opener.makeRelatedWebView();
  if (!popup) return nullptr;
  popup->setNavigationDelegate(weak_from_this());
  popup->setUIDelegate(weak_from_this());
  popup->setAllowsBackForwardNavigationGestures(WebViewContainer::backForwardSwipe);
  popup->setCustomUserAgent(std::string(WebViewContainer::userAgent));
  pendingPopouts_.push_back(popup);
  return popup;
}

void Coordinator::webViewReadyToShow(WebView& webView, const WindowFeatures& features) {
  auto it = std::find_if(pendingPopouts_.begin(), pendingPopouts_.end(),
                         [&](const auto& v) { return v.get() == &webView; });
  if (it == pendingPopouts_.end()) return;
  std::shared_ptr<WebView> popup = std::move(*it);
  pendingPopouts_.erase(it);
  if (!environment_.makePopoutWindow) return;

  auto size = [](const std::optional<double>& requested, int fallback) {
    return requested && *requested >= 1 ? static_cast<int>(*requested) : fallback;
  };
  auto controller =
      environment_.makePopoutWindow(std::move(popup), size(features.width, defaultPopoutWidth),
                                    size(features.height, defaultPopoutHeight));
  if (!controller) return;
  std::weak_ptr<Coordinator> weak = weak_from_this();
  const PopoutWindowController* identity = controller.get();
  controller->setWillCloseHandler([weak, identity] {
    // Let the window finish closing before its controller (and the window) goes.
    mainExecutor().post([weak, identity] {
      if (auto self = weak.lock()) self->removePopout(identity);
    });
  });
  popoutWindowControllers.push_back(std::move(controller));
}

void Coordinator::removePopout(const PopoutWindowController* controller) {
  std::erase_if(popoutWindowControllers, [&](const auto& c) { return c.get() == controller; });
}

// MARK: - Permissions

PermissionDecision Coordinator::decideMediaCapturePermission(WebView& /*webView*/,
                                                             const MediaCaptureRequest& request) {
  // Camera and microphone only: no page, not even the service's own, records the screen.
  if (request.type == MediaCaptureType::display) return PermissionDecision::deny;
  if (request.origin && WebViewContainer::isServiceOrigin(*request.origin)) {
    return PermissionDecision::grant;
  }
  Log::app().error("camera or microphone refused to %s: not the service's origin",
                   forLog(request.origin.value_or("a page without an origin")).c_str());
  return PermissionDecision::deny;
}

// MARK: - Downloads

void Coordinator::webContentProcessDidTerminate(WebView& webView, WebProcessTermination reason) {
  if (processRecovery && processRecovery->watches(webView)) {
    processRecovery->processTerminated(reason);
    return;
  }
  // A pop-out window shares the page's process; it is on screen while it exists.
  std::erase_if(popoutRecoveries_, [](const auto& r) { return r->watchesNothing(); });
  auto known = std::find_if(popoutRecoveries_.begin(), popoutRecoveries_.end(),
                            [&webView](const auto& r) { return r->watches(webView); });
  if (known == popoutRecoveries_.end()) {
    popoutRecoveries_.push_back(std::make_unique<WebProcessRecovery>(webView.weak_from_this()));
    popoutRecoveries_.back()->setShown(true);
    known = std::prev(popoutRecoveries_.end());
  }
  (*known)->processTerminated(reason);
}

void Coordinator::navigationDidBecomeDownload(WebView& webView,
                                              const std::shared_ptr<Download>& download) {
  if (!download) return;
  download->setDelegate(weak_from_this());
  // As a browser counts it: a click or key press in that page in the last few seconds, so an
  // export the page prepares after the click still counts as the user's.
  running_[download.get()].userStarted = webView.userActivation().isActive(mainExecutor().now());
}

std::string Coordinator::downloadFileName(std::string_view suggested) {
  // Bytes that are no UTF-8 become U+FFFD: a name the user is shown, and which the cut below
  // could otherwise read as one long character and cut to nothing.
  std::string name = text::replacingIllFormedUTF8(suggested);
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  if (auto cut = name.find_last_of("/\\"); cut != std::string::npos) name.erase(0, cut + 1);
  std::erase_if(name, [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
  if (name.empty() || name == "." || name == "..") return std::string(defaultDownloadName);
  if (name.size() > maximumDownloadNameBytes) {
    std::string extension;
    if (auto dot = name.find_last_of('.');
        dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes) {
      extension = name.substr(dot);
    }
    std::string stem = name.substr(0, name.size() - extension.size());
    name = cutUTF8(stem, maximumDownloadNameBytes - extension.size()) + extension;
  }
  // What the cut left may again be no name of a file of its own.
  if (name.empty() || name == "." || name == "..") return std::string(defaultDownloadName);
  return name;
}

std::optional<std::string> Coordinator::decideDestination(Download& download,
                                                          const std::string& suggestedFilename) {
  namespace fs = std::filesystem;
  std::string reason;
  const fs::path folder = newDownloadFolder(reason);
  if (folder.empty()) {
    logPlainLine("[Nimbaro] download destination create failed: " + reason);
    // Once per page: every later download meets the same folder.
    if (!downloadFolderRefusalTold_ && environment_.tellUser) {
      downloadFolderRefusalTold_ = true;
      environment_.tellUser("Downloads cannot be saved",
                            reason +
                                ". Nimbaro writes nothing there. Remove it, or make it a "
                                "folder of your own that only you can open, and download "
                                "again.",
                            nullptr);
    }
    return std::nullopt;
  }
  const std::string name = downloadFileName(suggestedFilename);
  const auto response = download.response();
  const std::optional<std::uint64_t> expected =
      response ? response->expectedContentLength : std::nullopt;
  if (expected && environment_.freeSpace) {
    const auto free = environment_.freeSpace(folder);
    if (free && *expected > *free) {
      ::rmdir(folder.c_str());
      running_.erase(&download);
      const std::string needs = DownloadsInProgress::byteCountText(*expected);
      const std::string has = DownloadsInProgress::byteCountText(*free);
      logPlainLine("[Nimbaro] download of " + name + " refused: it needs " + needs + ", " + has +
                   " free");
      if (environment_.tellUser) {
        environment_.tellUser("“" + name + "” was not downloaded",
                              "It needs " + needs + ", and the disk of " +
                                  folder.parent_path().string() + " has only " + has +
                                  " free. Make room and start the download again.",
                              nullptr);
      }
      return std::nullopt;
    }
  }
  // The folder is new and only this user can enter it: nothing can be in the way.
  const fs::path destination = folder / name;
  downloadDestinations[&download] = destination.string();
  if (environment_.downloadsInProgress) {
    Download* handle = &download;
    // Removed from the list before the download goes (forget), so the handle stays valid.
    running_[&download].shownAs =
        environment_.downloadsInProgress->add(name, expected, [handle] { handle->cancel(); });
  }
  return destination.string();
}

void Coordinator::downloadDidReceiveData(Download& download) {
  auto it = running_.find(&download);
  if (it == running_.end() || !it->second.shownAs || !environment_.downloadsInProgress) return;
  environment_.downloadsInProgress->update(*it->second.shownAs, download.receivedBytes());
}

Coordinator::RunningDownload Coordinator::forget(const Download& download) {
  RunningDownload record;
  if (auto it = running_.find(&download); it != running_.end()) {
    record = it->second;
    running_.erase(it);
  }
  if (record.shownAs && environment_.downloadsInProgress) {
    environment_.downloadsInProgress->remove(*record.shownAs);
  }
  return record;
}

std::filesystem::path Coordinator::newDownloadFolder(std::string& reason) const {
  namespace fs = std::filesystem;
  const fs::path root =
      environment_.downloadsDirectory ? environment_.downloadsDirectory() : fs::path();
  if (root.empty() || !root.is_absolute()) {
    reason = "no download folder";
    return {};
  }
  // The folder and the application's own folder above it (in the user's cache folder).
  if (auto refused = PrivateFolder::ensure(root, 2)) {
    reason = *refused;
    return {};
  }
  // A folder of its own per download, made here and now: it cannot exist before.
  const fs::path folder = root / UUID::random().uuidString();
  if (::mkdir(folder.c_str(), 0700) != 0) {
    reason = folder.string() + ": " + std::generic_category().message(errno);
    return {};
  }
  return folder;
}

void Coordinator::downloadDidFinish(Download& download) {
  const RunningDownload record = forget(download);
  auto it = downloadDestinations.find(&download);
  if (it == downloadDestinations.end()) return;
  std::string path = std::move(it->second);
  downloadDestinations.erase(it);
  // For this user alone, as its folder is.
  ::chmod(path.c_str(), 0600);
  auto response = download.response();
  openFileExternally(std::move(path), response ? response->mimeType : std::string(),
                     record.userStarted);
}

void Coordinator::downloadDidFail(Download& download, const WebError& error) {
  forget(download);
  std::optional<std::string> destination;
  if (auto it = downloadDestinations.find(&download); it != downloadDestinations.end()) {
    destination = std::move(it->second);
    downloadDestinations.erase(it);
  }
  logPlainLine("[Nimbaro] download failed: " + error.message);
  if (!destination) return;
  removePartialDownload(*destination);
  // The user must know when the disk could not take it; a cancel was theirs, and a network
  // failure is only logged.
  if (error.kind == WebError::Kind::fileSystem && environment_.tellUser) {
    const std::filesystem::path file(*destination);
    environment_.tellUser("“" + file.filename().string() + "” could not be saved",
                          error.message + ". The part already downloaded was removed from " +
                              file.parent_path().parent_path().string() + ".",
                          nullptr);
  }
}

// MARK: - Bridge

void Coordinator::openExternally(URL url) {
  mainExecutor().post(
      [open = environment_.openURL, tell = environment_.tellUser, url = std::move(url)] {
        if (!open || open(url)) return;
        if (tell) tell("No application can open this link", url.absoluteString(), nullptr);
      });
}

void Coordinator::openFileExternally(std::string path, std::string contentType, bool userStarted) {
  mainExecutor().post([open = environment_.openFile, tell = environment_.tellUser,
                       notices = std::weak_ptr<DownloadNotices>(notices_), path = std::move(path),
                       contentType = std::move(contentType), userStarted] {
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    if (RunnableFile::isRunnable(file, contentType)) {
      Log::app().error("download %s not opened: it can run programs", path.c_str());
      if (auto n = notices.lock()) n->add(path, DownloadNotices::Reason::canRun);
      return;
    }
    if (!userStarted) {
      Log::app().error("download %s not opened: the user did not start it", path.c_str());
      if (auto n = notices.lock()) n->add(path, DownloadNotices::Reason::notStartedByUser);
      return;
    }
    if (!open || open(path)) return;
    if (tell) {
      tell("No application can open “" + name + "”",
           "It was saved in " + file.parent_path().string() + ".", nullptr);
    }
  });
}

void Coordinator::didReceiveScriptMessage(const ScriptMessage& message) {
  if (message.name != WebViewContainer::messageHandlerName) return;
  // Only the service's own pages speak for the user: another port, plain http, a sign-in or
  // payment page, a sandboxed frame ("null") or a frame of another origin is not the service.
  if (!WebViewContainer::isServiceOrigin(message.frameOrigin)) {
    Log::app().error(
        "bridge message from %s ignored: not the service's origin",
        forLog(message.frameOrigin.empty() ? "an unknown origin" : message.frameOrigin).c_str());
    return;
  }
  const auto& body = message.body;
  if (!body.is_object()) return;
  auto action = body.find("action");
  if (action == body.end() || !action->is_string()) return;

  if (*action == "openExternal") {
    auto member = body.find("url");
    if (member == body.end() || !member->is_string()) return;
    auto url = URL::parseEncodingInvalidCharacters(member->get<std::string>());
    if (!url) return;
    auto scheme = url->scheme();
    if (!scheme) return;
    const std::string lower = text::lowercased(*scheme);
    if (lower != "https" && lower != "http") return;
    if (!Workspace::canHandOver(*url)) {
      Log::app().error("bridge address %s not opened: malformed",
                       forLog(url->absoluteString()).c_str());
      return;
    }
    openExternally(std::move(*url));
  } else if (*action == "clerkToken") {
    std::optional<std::string> token;
    if (auto v = body.find("value"); v != body.end() && v->is_string()) {
      auto text = v->get<std::string>();
      if (!text.empty()) token = std::move(text);
    }
    std::optional<Date> expiresAt;
    if (auto e = body.find("exp"); e != body.end() && e->is_number()) {
      expiresAt = Date(e->get<double>());
    }
    applyClerkToken(std::move(token), expiresAt);
  }
}

void Coordinator::applyClerkToken(std::optional<std::string> token, std::optional<Date> expiresAt) {
  TokenCache* cache = environment_.apiClient;
  if (!cache) return;
  NotificationCenter* center = environment_.notificationCenter;
  // The client reads its cache only on the main executor, between its own steps.
  mainExecutor().post([cache, center, token = std::move(token), expiresAt] {
    const bool wasSignedIn = cache->cachedToken.has_value();
    const bool signedIn = token.has_value();
    cache->storeToken(std::move(token), expiresAt);
    // What shows who is signed in follows a sign-in or sign-out, not every refreshed token.
    if (center && wasSignedIn != signedIn) {
      center->post(PageSignIn::didChangeNotification, signedIn);
    }
  });
}

std::string Coordinator::deviceTokenScript(const std::string& token) {
  return pageScript::guarded("var token = " + pageScript::stringLiteral(token) +
                             "; window.NBMacBridge = window.NBMacBridge || {}; "
                             "window.NBMacBridge.deviceToken = token; "
                             "window.dispatchEvent(new CustomEvent('nimbaro-mac-token', "
                             "{ detail: { deviceToken: String(token) } }));");
}

void Coordinator::injectDeviceToken(const Notification& notification) {
  const auto* token = std::any_cast<std::string>(&notification.object);
  if (!token) return;
  WebState* state = environment_.webState;
  if (!state) return;
  mainExecutor().post([state, token = pageScript::withoutApostrophes(*token)] {
    // Not kept for later: without a current view the token is lost.
    if (auto view = state->webView()) view->evaluateJavaScript(deviceTokenScript(token));
  });
}

}  // namespace nb
