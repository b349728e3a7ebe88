/*
 * Wraps a WebKitGTK WebKitWebView as an nb WebView. The constructor builds the engine view with
 * its settings, its network session and a ContentState, which is the user content manager carrying
 * the script-message relay and the user scripts. connectSignals then ties engine signals to Impl's
 * static handlers, which forward them to the navigation and UI delegates. Impl's flags
 * (timeoutSource, timedOut, swallowCancellation, loadFailed) coordinate the load time-out with the
 * engine's own signals so that each failed load is reported once. Script completions travel in
 * heap PendingEvaluation objects that finishEvaluation frees, and the shared cancellable ends
 * pending evaluations when the view goes away.
 */
#include "platform/web/WebKitView.hpp"

#include <gtkmm/widget.h>
#include <webkit/webkit.h>

#include <stdexcept>
#include <vector>

#include "platform/foundation/WebOrigin.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/web/GObjectPtr.hpp"
#include "platform/web/JavaScriptError.hpp"
#include "platform/web/NavigationDelegate.hpp"
#include "platform/web/ScriptIdentifier.hpp"
#include "platform/web/ScriptMessageRelay.hpp"
#include "platform/web/UIDelegate.hpp"
#include "platform/web/WebKitMapping.hpp"
#include "platform/web/WebKitViewDownload.hpp"

namespace nb {

// The engine-neutral factory; a null configuration is replaced by a default one inside make.
std::shared_ptr<WebView> makeEngineWebView(std::shared_ptr<WebViewConfiguration> configuration) {
  return WebKitView::make(std::move(configuration));
}

namespace {

// The key under which an engine view points back at its WebKitView.
constexpr const char* kOwnerKey = "nb-web-view";

// One script evaluation under way: the completion travels through the engine's user data.
struct PendingEvaluation {
  // asyncCall selects which finish function to call, and it must match the start function that was
  // used.
  WebView::EvaluationCompletion completion;
  bool asyncCall = false;
};

// Takes back ownership of the PendingEvaluation released at the start call, so it is freed on
// every path. Exactly one of value and message is set: an engine error or a JavaScriptError from
// the mapping gives a message; otherwise the value is given.
void finishEvaluation(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingEvaluation> pending(static_cast<PendingEvaluation*>(data));
  GError* error = nullptr;
  auto* view = WEBKIT_WEB_VIEW(source);
  JSCValue* value =
      pending->asyncCall
          ? webkit_web_view_call_async_javascript_function_finish(view, result, &error)
          : webkit_web_view_evaluate_javascript_finish(view, result, &error);
  // Adopting releases the JavaScriptCore value once it has been converted, and also handles a null
  // result.
  GObjectPtr<JSCValue> owned = GObjectPtr<JSCValue>::adopt(value);
  std::optional<JSValue> out;
  std::optional<std::string> message;
  if (error) {
    // Cancellation means the cancellable was cancelled, which ~WebKitView does, so it gets a fixed
    // message.
    message = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                  ? std::string("the web view went away before the script answered")
                  : std::string(error->message ? error->message : "script failed");
    g_error_free(error);
  } else {
    try {
      out = WebKitMapping::jsValue(owned.get());
    } catch (const JavaScriptError& e) {
      message = e.what();
    }
  }
  if (pending->completion) pending->completion(std::move(out), std::move(message));
}

}  // namespace

// The user content of one configuration's engine views: the engine's content manager with
// the relay and the scripts installed, kept up to date with the configuration. A page's new
// window shares its opener's, so its messages still arrive after the opener has gone.
struct ContentState : std::enable_shared_from_this<ContentState> {
  // Kept so install can read the controller's scripts and so incoming messages can be dispatched
  // to it.
  std::shared_ptr<WebViewConfiguration> configuration;
  GObjectPtr<WebKitUserContentManager> manager =
      GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  SignalConnection messages;
  Subscription changed;

  // The detailed signal name, with the handler name as its detail, limits the callback to messages
  // for this relay's handler. The raw state pointer is the user data and holds no reference; the
  // destructor disconnects before the state is freed.
  static std::shared_ptr<ContentState> make(std::shared_ptr<WebViewConfiguration> configuration) {
    auto state = std::make_shared<ContentState>();
    state->configuration = std::move(configuration);
    WebKitUserContentManager* manager = state->manager.get();
    const std::string handler(ScriptMessageRelay::handlerName);
    const std::string world(ScriptMessageRelay::worldName);
    const std::string detailed = "script-message-received::" + handler;
    state->messages = SignalConnection(
        manager,
        g_signal_connect(manager, detailed.c_str(), G_CALLBACK(onScriptMessage), state.get()));
    webkit_user_content_manager_register_script_message_handler(manager, handler.c_str(),
                                                                world.c_str());
    state->install();
    ContentState* raw = state.get();
    // The lambda captures a raw pointer rather than a shared_ptr, so the subscription does not
    // keep the state alive; the destructor cancels it first.
    state->changed =
        state->configuration->userContentController->changed.connect([raw] { raw->install(); });
    return state;
  }

  // The subscription is cancelled and the signal disconnected before unregistering, so no callback
  // can reach a state that is partly torn down.
  ~ContentState() {
    changed.cancel();
    messages.disconnect();
    const std::string handler(ScriptMessageRelay::handlerName);
    const std::string world(ScriptMessageRelay::worldName);
    webkit_user_content_manager_unregister_script_message_handler(manager.get(), handler.c_str(),
                                                                  world.c_str());
  }

  // Rebuilds everything on each call: all scripts are removed, then the relay and page scripts are
  // added (only when handler names exist), then the user scripts in the controller's order. The
  // relay runs in the named world, and the page script runs in the page's own world.
  void install() {
    WebKitUserContentManager* m = manager.get();
    webkit_user_content_manager_remove_all_scripts(m);
    // User scripts are reference-counted boxes: the manager keeps its own reference.
    auto add = [m](WebKitUserScript* script) {
      webkit_user_content_manager_add_script(m, script);
      // A new script starts with one reference; dropping it here leaves the manager's reference as
      // the only one.
      webkit_user_script_unref(script);
    };
    auto& controller = *configuration->userContentController;
    auto names = controller.scriptMessageHandlerNames();
    if (!names.empty()) {
      const std::string world(ScriptMessageRelay::worldName);
      auto relay = ScriptMessageRelay::relayScript();
      add(webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                           world.c_str(), nullptr, nullptr));
      auto page = ScriptMessageRelay::pageScript(names);
      add(webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    }
    // forMainFrameOnly selects the top frame only. Any injection time other than atDocumentStart
    // maps to document end.
    for (const auto& script : controller.userScripts()) {
      add(webkit_user_script_new(script.source.c_str(),
                                 script.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                         : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 script.injectionTime == UserScript::InjectionTime::atDocumentStart
                                     ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                     : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                                 nullptr, nullptr));
    }
  }

  static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    // shared_from_this keeps the state alive while the message is dispatched, in case dispatching
    // drops the last owner. It works because states are only created through make, which owns them
    // with a shared_ptr.
    auto hold = static_cast<ContentState*>(data)->shared_from_this();
    if (!jsc_value_is_string(value)) return;
    // All of the text, not up to its first NUL character.
    GBytes* raw = jsc_value_to_string_as_bytes(value);
    if (!raw) return;
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(raw, &size));
    // Exactly size bytes are copied; null data gives an empty string.
    const std::string text(chars ? chars : "", chars ? size : 0);
    g_bytes_unref(raw);
    // Text that does not parse as a relay message is dropped without a report.
    if (auto message = ScriptMessageRelay::parse(text)) {
      hold->configuration->userContentController->dispatchScriptMessage(*message);
    }
  }
};

struct WebKitView::Impl {
  WebKitView& owner;
  std::shared_ptr<WebViewConfiguration> configuration;
  GObjectPtr<::WebKitWebView> view;
  std::shared_ptr<ContentState> content;
  // The opener of a page's new window; only compared, never used.
  const ::WebKitWebView* opener = nullptr;
  // Shared by every evaluation of this view and cancelled in ~WebKitView, so pending completions
  // end with the cancellation message.
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // Cleared first in ~WebKitView, before the time-out is stopped and evaluations are cancelled.
  std::vector<SignalConnection> connections;
  std::optional<std::string> customUserAgent;
  // The load time-out: a GLib source id, 0 when none runs.
  guint timeoutSource = 0;
  // Set by onTimeout and consumed through std::exchange by whichever comes first: onTimeout's own
  // check or onLoadFailed.
  bool timedOut = false;
  // Set when onTimeout reported the time-out itself; the next load-failed carrying a cancellation
  // is then dropped.
  bool swallowCancellation = false;
  // Reset at WEBKIT_LOAD_STARTED and set on failure, so WEBKIT_LOAD_FINISHED sends
  // didFinishNavigation only for loads that succeeded.
  bool loadFailed = false;
  // Swipe navigation as asked for. The engine gets it only while the view is realized: with
  // it on, every navigation records a snapshot of the view, which dereferences the view's
  // window — a view outside any window (a background tab) would crash the engine.
  bool gesturesWanted = false;
  // A page's new window: the size and place its page asked for (window.open's features),
  // taken before the engine fills in the rest from the opener's window; none until then.
  std::optional<GdkRectangle> requestedGeometry;
  // The idle's id, 0 when none is pending; the destructor removes a pending one because the idle
  // holds a raw Impl pointer.
  guint requestedGeometrySource = 0;

  Impl(WebKitView& o, std::shared_ptr<WebViewConfiguration> c)
      : owner(o), configuration(std::move(c)) {}

  // Both GLib sources call back with a raw pointer to this Impl, so they must be removed before it
  // is freed.
  ~Impl() {
    stopTimeout();
    if (requestedGeometrySource) g_source_remove(requestedGeometrySource);
  }

  // The engine applies the page's window features to the new view's window properties right
  // after the view is handed over, within the same call; the opener's window frame (which
  // fills in every value the page left out) follows as a message of its own. A high-priority
  // idle runs between the two.
  void takeRequestedGeometrySoon() {
    // Passes this without a destroy notify; ~Impl removes the source if it has not run yet.
    requestedGeometrySource =
        g_idle_add_full(G_PRIORITY_HIGH, &Impl::onTakeRequestedGeometry, this, nullptr);
  }

  // Without window properties, the stored geometry is all zero, which windowFeatures reads as
  // nothing asked for.
  static gboolean onTakeRequestedGeometry(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->requestedGeometrySource = 0;
    GdkRectangle geometry{0, 0, 0, 0};
    if (WebKitWindowProperties* properties =
            webkit_web_view_get_window_properties(impl->view.get())) {
      webkit_window_properties_get_geometry(properties, &geometry);
    }
    impl->requestedGeometry = geometry;
    return G_SOURCE_REMOVE;
  }

  // Calling it with no time-out running only resets the id.
  void stopTimeout() {
    if (timeoutSource) g_source_remove(timeoutSource);
    timeoutSource = 0;
  }

  // Clears the previous load's flags before the new load begins. A zero or negative limit means no
  // time-out; for example, 30000 ms becomes a 30-second GLib timeout.
  void startTimeout(std::chrono::milliseconds limit) {
    stopTimeout();
    timedOut = false;
    swallowCancellation = false;
    if (limit.count() <= 0) return;
    timeoutSource = g_timeout_add(static_cast<guint>(limit.count()), &Impl::onTimeout, this);
  }

  // The hold keeps the view alive while delegates run. timeoutSource is zeroed first because
  // returning G_SOURCE_REMOVE destroys the source, and stopTimeout must not remove it again.
  static gboolean onTimeout(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    impl->timeoutSource = 0;
    impl->timedOut = true;
    // If load-failed arrives during this call, onLoadFailed has already consumed timedOut and
    // reported the error with kind timedOut, so the branch below is skipped.
    webkit_web_view_stop_loading(impl->view.get());
    // Stopping a load that has not reached the server's answer may end it without a word
    // from the engine; the time-out is reported here then, and the late cancellation, if it
    // comes, is not reported again.
    if (std::exchange(impl->timedOut, false)) {
      impl->loadFailed = true;
      impl->swallowCancellation = true;
      WebError error;
      error.kind = WebError::Kind::timedOut;
      error.domain = "WebKitNetworkError";
      error.message = "The request timed out.";
      error.failingURL = impl->owner.url();
      if (auto delegate = impl->owner.navigationDelegate()) {
        delegate->didFailNavigation(impl->owner, error);
      }
    }
    return G_SOURCE_REMOVE;
  }

  // Handlers hold this shared reference while delegates run, because a delegate may drop the last
  // outside reference to the view.
  std::shared_ptr<WebKitView> self() {
    return std::static_pointer_cast<WebKitView>(owner.shared_from_this());
  }

  // MARK: Engine signals

  static void onNotifyURI(GObject*, GParamSpec*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    impl->owner.notifyURLChanged(impl->owner.url());
  }
  static void onNotifyTitle(GObject*, GParamSpec*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    impl->owner.notifyTitleChanged(impl->owner.title());
    impl->nameAfterTitle();
  }
  // A reader names the view by its page's title, not by the engine's type.
  void nameAfterTitle() {
    // A null or empty title gives the name "Web page".
    const std::string title = owner.title().value_or("");
    AccessibleText::name(*Glib::wrap(GTK_WIDGET(view.get())), title.empty() ? "Web page" : title);
  }
  static void onNotifyLoading(GObject*, GParamSpec*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    impl->owner.notifyLoadingChanged(impl->owner.isLoading());
  }
  static void onBackForwardChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                                   gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    impl->owner.notifyBackForwardListChanged();
  }

  // The time-out covers only the time until commit, so both committed and finished stop it.
  // Redirects are ignored.
  static void onLoadChanged(::WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    auto delegate = impl->owner.navigationDelegate();
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        impl->loadFailed = false;
        if (delegate) delegate->didStartProvisionalNavigation(impl->owner);
        break;
      case WEBKIT_LOAD_COMMITTED:
        impl->stopTimeout();
        if (delegate) delegate->didCommitNavigation(impl->owner);
        break;
      case WEBKIT_LOAD_FINISHED:
        impl->stopTimeout();
        // A failed load also ends with "finished"; the failure was already reported.
        if (!impl->loadFailed && delegate) delegate->didFinishNavigation(impl->owner);
        break;
      case WEBKIT_LOAD_REDIRECTED:
        break;
    }
  }

  // The return value is the signal's answer: TRUE claims the failure, FALSE lets the engine show
  // its own page. The time-out is stopped and loadFailed is set before any early return, so the
  // following "finished" never reports success.
  static gboolean onLoadFailed(::WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    impl->stopTimeout();
    impl->loadFailed = true;
    // exchange clears the flag whatever happens, so only one cancellation is dropped, and any
    // other error after a self-reported time-out is still reported.
    if (std::exchange(impl->swallowCancellation, false) &&
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      return FALSE;
    }
    auto webError =
        WebKitMapping::webError(error, uri ? std::optional<std::string_view>(uri) : std::nullopt,
                                std::exchange(impl->timedOut, false));
    if (auto delegate = impl->owner.navigationDelegate()) {
      delegate->didFailNavigation(impl->owner, webError);
      // TRUE: handled, the engine loads no error page of its own.
      if (delegate->showsLoadFailure(impl->owner, webError)) return TRUE;
    }
    return FALSE;  // the engine shows its own error page
  }

  static void onWebProcessTerminated(::WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    impl->stopTimeout();
    // Any reason other than the two named below is reported as crashed.
    WebProcessTermination why = WebProcessTermination::crashed;
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
      why = WebProcessTermination::exceededMemoryLimit;
    } else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
      why = WebProcessTermination::terminatedByClient;
    }
    if (auto delegate = impl->owner.navigationDelegate()) {
      delegate->webContentProcessDidTerminate(impl->owner, why);
    }
  }

  static gboolean onDecidePolicy(::WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    auto delegate = impl->owner.navigationDelegate();
    // With no delegate set, a default-constructed NavigationDelegate decides, so every navigation
    // and response decision gets an answer and TRUE is returned.
    NavigationDelegate defaults;
    NavigationDelegate& decider = delegate ? *delegate : defaults;
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        auto action = WebKitMapping::navigationAction(
            webkit_navigation_policy_decision_get_navigation_action(navigation), false);
        switch (decider.decidePolicyForNavigationAction(impl->owner, action)) {
          case NavigationActionPolicy::allow:
            webkit_policy_decision_use(decision);
            break;
          case NavigationActionPolicy::cancel:
            webkit_policy_decision_ignore(decision);
            break;
          case NavigationActionPolicy::download:
            webkit_policy_decision_download(decision);
            break;
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // New windows are the UI delegate's business ("create"), as on the other engines.
        webkit_policy_decision_use(decision);
        return TRUE;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        auto response = WebKitMapping::navigationResponse(
            webkit_response_policy_decision_get_response(responseDecision),
            webkit_response_policy_decision_is_mime_type_supported(responseDecision),
            webkit_response_policy_decision_is_main_frame_main_resource(responseDecision));
        switch (decider.decidePolicyForNavigationResponse(impl->owner, response)) {
          case NavigationResponsePolicy::allow:
            webkit_policy_decision_use(decision);
            break;
          case NavigationResponsePolicy::cancel:
            webkit_policy_decision_ignore(decision);
            break;
          case NavigationResponsePolicy::download:
            webkit_policy_decision_download(decision);
            break;
        }
        return TRUE;
      }
    }
    // Decision types not listed are left to the engine's default handling.
    return FALSE;
  }

  // The delegate must return a view made by makeRelatedWebView() of this view; the stored opener
  // is compared with the signal's opener to check this. A null return means no new engine view is
  // created.
  static GtkWidget* onCreate(::WebKitWebView* opener, WebKitNavigationAction* navigation,
                             gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    auto delegate = impl->owner.uiDelegate();
    if (!delegate) return nullptr;
    auto action = WebKitMapping::navigationAction(navigation, true);
    auto made = delegate->createWebView(impl->owner, action);
    // No view: the delegate handled the request another way (a tab, the browser).
    if (!made) return nullptr;
    // The cast is null for a view that is not a WebKitView.
    auto* popup = dynamic_cast<WebKitView*>(made.get());
    if (!popup || popup->impl_->opener != opener) {
      g_warning("nb: a new window must be a view from makeRelatedWebView() of its opener");
      return nullptr;
    }
    // Scheduled before returning, so the high-priority idle runs after the engine has applied the
    // page's features and before the opener's frame fills in the rest.
    popup->impl_->takeRequestedGeometrySoon();
    // The engine takes no reference of its own: the popup lives as long as its owner keeps it
    // (closing the pop-up's window drops it, and the page's window with it).
    return GTK_WIDGET(popup->engineView());
  }

  static void onReadyToShow(::WebKitWebView* view, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    GdkRectangle geometry{0, 0, 0, 0};
    // When the idle never ran, the current window properties are used instead.
    if (impl->requestedGeometry) {
      // Not the geometry as it is now: the engine has made the values the page left out the
      // opener's window's, which is no size the page asked for.
      geometry = *impl->requestedGeometry;
    } else if (WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view)) {
      webkit_window_properties_get_geometry(properties, &geometry);
    }
    if (auto delegate = impl->owner.uiDelegate()) {
      delegate->webViewReadyToShow(impl->owner, WebKitMapping::windowFeatures(geometry));
    }
  }

  static void onClose(::WebKitWebView*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    if (auto delegate = impl->owner.uiDelegate()) delegate->webViewDidClose(impl->owner);
  }

  // Every request is answered and TRUE is returned. The origin comes from the page's current URL
  // and stays unset when there is no URL, it does not parse, or it has no origin. Without a UI
  // delegate, the request is denied.
  static gboolean onPermissionRequest(::WebKitWebView*, WebKitPermissionRequest* request,
                                      gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto hold = impl->self();
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      // Nothing else (location, notifications, storage access...) is offered to pages.
      webkit_permission_request_deny(request);
      return TRUE;
    }
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    MediaCaptureRequest plain;
    plain.type =
        WebKitMapping::mediaCaptureType(webkit_user_media_permission_is_for_audio_device(media),
                                        webkit_user_media_permission_is_for_video_device(media),
                                        webkit_user_media_permission_is_for_display_device(media));
    if (const char* uri = webkit_web_view_get_uri(impl->view.get())) {
      if (auto url = URL::parseEncodingInvalidCharacters(uri)) {
        if (auto origin = WebOrigin::of(*url)) plain.origin = origin->text();
      }
    }
    auto delegate = impl->owner.uiDelegate();
    auto decision = delegate ? delegate->decideMediaCapturePermission(impl->owner, plain)
                             : PermissionDecision::deny;
    if (decision == PermissionDecision::grant) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }

  // TRUE tells the engine the dialog is handled, so it shows nothing. Alerts and prompts need no
  // answer set here.
  static gboolean onScriptDialog(::WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    // No panels: alert returns, confirm says no, prompt gives null, leaving a page is allowed.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
      default:
        break;
    }
    return TRUE;
  }

  // Cancelling means no file reaches the page; TRUE stops the engine from opening its own chooser.
  static gboolean onFileChooser(::WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }

  // The engine setting is written only when it differs from the wanted value. Example: wanted but
  // not realized leaves it off.
  void applyGestures(bool realized) {
    const bool on = gesturesWanted && realized;
    WebKitSettings* settings = webkit_web_view_get_settings(view.get());
    if (webkit_settings_get_enable_back_forward_navigation_gestures(settings) != on) {
      webkit_settings_set_enable_back_forward_navigation_gestures(settings, on);
    }
  }
  // Reads the current realized state; used when the wish changes outside realize or unrealize.
  void applyGestures() { applyGestures(gtk_widget_get_realized(GTK_WIDGET(view.get()))); }

  // Handlers run after the widget's own "realize" and before its own "unrealize", so the
  // widget is still marked realized while it is being taken out of its window.
  static void onRealize(GtkWidget*, gpointer data) {
    static_cast<Impl*>(data)->applyGestures(true);
  }
  static void onUnrealize(GtkWidget*, gpointer data) {
    static_cast<Impl*>(data)->applyGestures(false);
  }

  // Seen before the engine's own handlers, never taken from them: the user's clicks, touches
  // and key presses (a modifier or Escape alone is no action) count as user activations.
  static gboolean onInputEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    switch (gdk_event_get_event_type(event)) {
      case GDK_BUTTON_PRESS:
      case GDK_TOUCH_BEGIN:
        impl->owner.noteUserInput();
        break;
      case GDK_KEY_PRESS:
        if (!gdk_key_event_is_modifier(event) &&
            gdk_key_event_get_keyval(event) != GDK_KEY_Escape) {
          impl->owner.noteUserInput();
        }
        break;
      default:
        break;
    }
    return FALSE;
  }

  static void onDownloadStarted(WebKitNetworkSession*, ::WebKitDownload* download, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // The session signal fires for downloads from every view sharing the session, so other views'
    // downloads are skipped before self() is taken.
    if (webkit_download_get_web_view(download) != impl->view.get()) return;
    auto hold = impl->self();
    auto wrapped = WebKitViewDownload::start(download, hold);
    if (auto delegate = impl->owner.navigationDelegate()) {
      std::shared_ptr<Download> handle = wrapped;
      delegate->navigationDidBecomeDownload(impl->owner, handle);
    }
  }
};

// Signals are connected only once the view is owned by a shared_ptr, because every handler takes a
// shared reference through self().
std::shared_ptr<WebKitView> WebKitView::make(std::shared_ptr<WebViewConfiguration> configuration) {
  if (!configuration) configuration = WebViewConfiguration::make();
  auto view = std::make_shared<WebKitView>(Token{}, std::move(configuration), nullptr);
  view->connectSignals();
  return view;
}

// Gestures start off in the settings; applyGestures turns them on only once the widget is
// realized.
WebKitView::WebKitView(Token, std::shared_ptr<WebViewConfiguration> configuration,
                       WebKitView* relatedTo)
    : impl_(std::make_unique<Impl>(*this, std::move(configuration))) {
  auto& config = *impl_->configuration;
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_fullscreen(settings.get(), config.elementFullscreenEnabled);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  if (relatedTo) {
    // A page's new window: the engine puts it in the opener's process and session; it shares
    // the opener's user content and starts with the opener's user agent.
    impl_->opener = relatedTo->engineView();
    impl_->content = relatedTo->impl_->content;
    impl_->customUserAgent = relatedTo->impl_->customUserAgent;
    if (impl_->customUserAgent) {
      webkit_settings_set_user_agent(settings.get(), impl_->customUserAgent->c_str());
    }
    impl_->view = GObjectPtr<::WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "related-view", relatedTo->engineView(), "user-content-manager",
        impl_->content->manager.get(), "settings", settings.get(), nullptr)));
    return;
  }
  // Written into the configuration itself, so later views made from the same configuration use the
  // same data store.
  if (!config.websiteDataStore) config.websiteDataStore = WebsiteDataStore::defaultDataStore();
  // engineSession returns an untyped pointer, which this engine reads as its network session.
  auto* session = static_cast<WebKitNetworkSession*>(config.websiteDataStore->engineSession());
  impl_->content = ContentState::make(impl_->configuration);
  impl_->view = GObjectPtr<::WebKitWebView>::adopt(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                   impl_->content->manager.get(), "settings", settings.get(), nullptr)));
}

// Stores a back-pointer under kOwnerKey and connects each signal with &impl as user data.
// nameAfterTitle runs once here, so the widget has an accessible name before any title
// notification arrives.
void WebKitView::connectSignals() {
  Impl& impl = *impl_;
  auto* view = impl.view.get();
  g_object_set_data(G_OBJECT(view), kOwnerKey, this);
  auto connect = [&impl](gpointer instance, const char* signal, GCallback callback) {
    impl.connections.emplace_back(instance, g_signal_connect(instance, signal, callback, &impl));
  };
  connect(view, "notify::uri", G_CALLBACK(Impl::onNotifyURI));
  connect(view, "notify::title", G_CALLBACK(Impl::onNotifyTitle));
  impl.nameAfterTitle();
  connect(view, "notify::is-loading", G_CALLBACK(Impl::onNotifyLoading));
  connect(webkit_web_view_get_back_forward_list(view), "changed",
          G_CALLBACK(Impl::onBackForwardChanged));
  connect(view, "load-changed", G_CALLBACK(Impl::onLoadChanged));
  connect(view, "load-failed", G_CALLBACK(Impl::onLoadFailed));
  connect(view, "web-process-terminated", G_CALLBACK(Impl::onWebProcessTerminated));
  connect(view, "decide-policy", G_CALLBACK(Impl::onDecidePolicy));
  connect(view, "create", G_CALLBACK(Impl::onCreate));
  connect(view, "ready-to-show", G_CALLBACK(Impl::onReadyToShow));
  connect(view, "close", G_CALLBACK(Impl::onClose));
  connect(view, "permission-request", G_CALLBACK(Impl::onPermissionRequest));
  connect(view, "script-dialog", G_CALLBACK(Impl::onScriptDialog));
  connect(view, "run-file-chooser", G_CALLBACK(Impl::onFileChooser));
  connect(view, "realize", G_CALLBACK(Impl::onRealize));
  connect(view, "unrealize", G_CALLBACK(Impl::onUnrealize));
  // A legacy controller sees every event type that onInputEvent distinguishes.
  GtkEventController* input = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  connect(input, "event", G_CALLBACK(Impl::onInputEvent));
  gtk_widget_add_controller(GTK_WIDGET(view), input);  // the widget owns it
  // Connected on the session, which other views may share; onDownloadStarted filters by view.
  if (WebKitNetworkSession* session = webkit_web_view_get_network_session(view)) {
    connect(session, "download-started", G_CALLBACK(Impl::onDownloadStarted));
  }
}

// Order matters: handlers are disconnected first, then the time-out is stopped, then pending
// evaluations are cancelled (their completions later get the cancellation message), and finally
// the back-pointer is cleared.
WebKitView::~WebKitView() {
  Impl& impl = *impl_;
  impl.connections.clear();
  impl.stopTimeout();
  g_cancellable_cancel(impl.cancellable.get());
  if (impl.view) g_object_set_data(G_OBJECT(impl.view.get()), kOwnerKey, nullptr);
}

Gtk::Widget& WebKitView::widget() {
  Gtk::Widget* widget = Glib::wrap(GTK_WIDGET(impl_->view.get()));
  return *widget;
}

// Throws invalid_argument for any WebView that is not a WebKitView.
Gtk::Widget& WebKitView::widget(WebView& view) {
  auto* engine = dynamic_cast<WebKitView*>(&view);
  if (!engine) throw std::invalid_argument("this web view has no widget (not an engine view)");
  return engine->widget();
}

::WebKitWebView* WebKitView::engineView() const {
  return impl_->view.get();
}

std::shared_ptr<WebViewConfiguration> WebKitView::configuration() const {
  return impl_->configuration;
}

// reloadIgnoringCacheData adds both no-cache headers to the request. The time-out starts, clearing
// the previous load's flags, before the engine is asked to load.
void WebKitView::load(const WebLoadRequest& request) {
  auto uriRequest = GObjectPtr<WebKitURIRequest>::adopt(
      webkit_uri_request_new(request.url.absoluteString().c_str()));
  if (request.cachePolicy == WebLoadRequest::CachePolicy::reloadIgnoringCacheData) {
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest.get())) {
      soup_message_headers_replace(headers, "Cache-Control", "no-cache");
      soup_message_headers_replace(headers, "Pragma", "no-cache");
    }
  }
  impl_->startTimeout(request.timeoutInterval);
  webkit_web_view_load_request(impl_->view.get(), uriRequest.get());
}

// Loads from a string get no time-out, and any running one is stopped. Without a base URL, null is
// passed.
void WebKitView::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  impl_->stopTimeout();
  webkit_web_view_load_html(impl_->view.get(), html.c_str(),
                            baseURL ? baseURL->absoluteString().c_str() : nullptr);
}

void WebKitView::reload() {
  webkit_web_view_reload(impl_->view.get());
}

void WebKitView::stopLoading() {
  webkit_web_view_stop_loading(impl_->view.get());
}

// Does nothing when there is no back entry; goForward below works the same way.
void WebKitView::goBack() {
  if (canGoBack()) webkit_web_view_go_back(impl_->view.get());
}

void WebKitView::goForward() {
  if (canGoForward()) webkit_web_view_go_forward(impl_->view.get());
}

// An empty engine URI is treated as no URL.
std::optional<URL> WebKitView::url() const {
  const char* uri = webkit_web_view_get_uri(impl_->view.get());
  if (!uri || !*uri) return std::nullopt;
  return URL::parseEncodingInvalidCharacters(uri);
}

std::optional<std::string> WebKitView::title() const {
  const char* title = webkit_web_view_get_title(impl_->view.get());
  if (!title) return std::nullopt;
  return std::string(title);
}

bool WebKitView::isLoading() const {
  return webkit_web_view_is_loading(impl_->view.get());
}

bool WebKitView::canGoBack() const {
  return webkit_web_view_can_go_back(impl_->view.get());
}

bool WebKitView::canGoForward() const {
  return webkit_web_view_can_go_forward(impl_->view.get());
}

// The value is also kept so makeRelatedWebView's views start with it.
void WebKitView::setCustomUserAgent(std::optional<std::string> userAgent) {
  impl_->customUserAgent = std::move(userAgent);
  WebKitSettings* settings = webkit_web_view_get_settings(impl_->view.get());
  // Null restores the engine's own user agent.
  webkit_settings_set_user_agent(
      settings, impl_->customUserAgent ? impl_->customUserAgent->c_str() : nullptr);
}

std::optional<std::string> WebKitView::customUserAgent() const {
  return impl_->customUserAgent;
}

// The effective agent: the custom one when set, otherwise the engine's own.
std::string WebKitView::userAgent() const {
  const char* ua = webkit_settings_get_user_agent(webkit_web_view_get_settings(impl_->view.get()));
  return ua ? ua : "";
}

void WebKitView::setMagnification(double magnification) {
  webkit_web_view_set_zoom_level(impl_->view.get(), magnification);
}

double WebKitView::magnification() const {
  return webkit_web_view_get_zoom_level(impl_->view.get());
}

// The wish is stored and then applied against the current realized state.
void WebKitView::setAllowsBackForwardNavigationGestures(bool allow) {
  impl_->gesturesWanted = allow;
  impl_->applyGestures();
}

bool WebKitView::allowsBackForwardNavigationGestures() const {
  return impl_->gesturesWanted;
}

// Without a completion, no PendingEvaluation is made and no callback runs. The script's byte
// length is passed, so text after an embedded NUL is included.
void WebKitView::evaluateJavaScript(const std::string& script, EvaluationCompletion completion) {
  if (!completion) {
    webkit_web_view_evaluate_javascript(impl_->view.get(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        impl_->cancellable.get(), nullptr, nullptr);
    return;
  }
  auto pending = std::make_unique<PendingEvaluation>();
  pending->completion = std::move(completion);
  // release hands ownership to the engine call; finishEvaluation takes it back.
  webkit_web_view_evaluate_javascript(
      impl_->view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
      impl_->cancellable.get(), finishEvaluation, pending.release());
}

void WebKitView::callAsyncJavaScript(const std::string& body, const nlohmann::json& arguments,
                                     EvaluationCompletion completion) {
  // Arguments travel as JSON text and are parsed inside the function, so every JSON value
  // (null, nested objects) reaches the body as the page would have it.
  std::string prologue;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  std::optional<std::string> badArgument;
  // Null means no arguments, which gives an empty dictionary; any other non-object, such as an
  // array, fails.
  if (!arguments.is_null() && !arguments.is_object()) badArgument = "arguments must be an object";
  if (arguments.is_object()) {
    for (const auto& [name, value] : arguments.items()) {
      // Names are spliced into the prologue's source text, so only plain identifiers are accepted.
      if (!isPlainScriptIdentifier(name)) {
        badArgument = "argument name is not an identifier: " + name;
        break;
      }
      // Example: {"n": 1, "s": "x"} gives the prologue "n = JSON.parse(n);\ns = JSON.parse(s);\n"
      // and the dictionary entries n → "1" and s → "\"x\"".
      prologue += name + " = JSON.parse(" + name + ");\n";
      g_variant_builder_add(&builder, "{sv}", name.c_str(),
                            g_variant_new_string(value.dump().c_str()));
    }
  }
  // The builder is always ended so its memory is released, including on the failure path.
  GVariant* variant = g_variant_builder_end(&builder);
  if (badArgument) {
    // The variant is floating, so it is sunk and then released when it is not handed to the
    // engine.
    g_variant_unref(g_variant_ref_sink(variant));
    if (completion) {
      struct Failure {
        EvaluationCompletion completion;
        std::string message;
      };
      auto* failure = new Failure{std::move(completion), *badArgument};
      // The failure is reported from an idle so the completion runs later, as it does on success.
      // The callback frees the Failure.
      g_idle_add_once(
          [](gpointer data) {
            std::unique_ptr<Failure> f(static_cast<Failure*>(data));
            f->completion(std::nullopt, f->message);
          },
          failure);
    }
    return;
  }
  std::string fullBody = prologue + body;
  PendingEvaluation* pending = nullptr;
  // asyncCall true makes finishEvaluation use the matching finish function.
  if (completion) pending = new PendingEvaluation{std::move(completion), true};
  webkit_web_view_call_async_javascript_function(
      impl_->view.get(), fullBody.c_str(), static_cast<gssize>(fullBody.size()), variant, nullptr,
      nullptr, impl_->cancellable.get(), pending ? finishEvaluation : nullptr, pending);
}

std::shared_ptr<WebView> WebKitView::makeRelatedWebView() {
  // Passing this as relatedTo puts the new view in this view's process and session and shares its
  // ContentState. The gesture wish is copied, and signals are connected last, as in make.
  auto view = std::make_shared<WebKitView>(Token{}, impl_->configuration, this);
  view->setAllowsBackForwardNavigationGestures(allowsBackForwardNavigationGestures());
  view->connectSignals();
  return view;
}

}  // namespace nb
