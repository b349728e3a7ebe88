/*
 * Registers hot keys through the desktop portal's GlobalShortcuts interface over D-Bus, driving
 * each registration as a chain of asynchronous steps on one shared State. registerHotKey stores a
 * Binding and asks for the interface's version; a reply leads to CreateSession, whose Response
 * signal carries the session path and leads to BindShortcuts, whose Response picks the accepted or
 * the failure handler. Every pending call and subscription carries a heap Context with a weak
 * pointer to the State and the binding's ref, so a callback arriving after the service or the
 * binding is gone does nothing. installHandler must run first, since it opens the bus every later
 * step uses.
 */
#include "platform/hotkey/PortalHotKeyService.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <map>
#include <string_view>

#include "platform/hotkey/KeyCombination.hpp"

namespace nb {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr int kCallTimeoutMs = 5000;

// Deleters so that GError and GVariant results are freed on every return path of the callbacks
// below.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Our unique bus name as the portal writes it into request and session paths.
std::string senderPathPart(GDBusConnection* bus) {
  // Example: the unique name ":1.42" loses its colon and its dots become underscores, giving
  // "1_42", the element the portal puts into request paths.
  std::string name = g_dbus_connection_get_unique_name(bus);
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

}  // namespace

// Owned by a shared_ptr (the constructor's make_shared), which weak_from_this needs, so each
// Context can tell whether the service still exists.
struct PortalHotKeyService::State : std::enable_shared_from_this<State> {
  struct Binding {
    HotKeyID id;
    std::string trigger;
    // Names the CreateSession request and the session; the bind request appends "_bind", so its
    // Response arrives on a different request path.
    std::string token;
    std::string sessionPath;  // known once the portal created the session
    // The one live Response subscription of this binding; awaitResponse replaces it and release
    // removes it.
    guint responseSubscription = 0;
    // Set only when a BindShortcuts answer lists our shortcut; isBound reports it.
    bool bound = false;
  };

  // What a pending call or a signal subscription needs to find its binding again.
  struct Context {
    // Weak, so a callback that outlives the State finds nothing to lock and returns.
    std::weak_ptr<State> state;
    // Bindings start at ref 1, so 0 never names one; the Activated subscription uses it.
    HotKeyRef ref = 0;
  };

  std::string busAddress;
  GDBusConnection* bus = nullptr;
  // One subscription for all bindings; onActivated finds the binding by its session path.
  guint activatedSubscription = 0;
  Handler handler;
  FailureHandler failureHandler;
  AcceptedHandler acceptedHandler;
  std::map<HotKeyRef, Binding> bindings;
  HotKeyRef nextRef = 1;

  // Without a bus registerHotKey never stored a binding, so there is nothing to undo.
  ~State() {
    if (!bus) return;
    // The Close calls are sent without a reply callback; nothing waits for them.
    for (auto& [ref, binding] : bindings) release(binding);
    if (activatedSubscription) g_dbus_connection_signal_unsubscribe(bus, activatedSubscription);
    g_object_unref(bus);
  }

  // Destroy notifier of the signal subscriptions, so a Context lives until its subscription is
  // removed; the asynchronous calls instead take ownership in their completion callbacks.
  static void freeContext(gpointer data) { delete static_cast<Context*>(data); }
  gpointer context(HotKeyRef ref) { return new Context{weak_from_this(), ref}; }

  void release(Binding& binding) {
    if (binding.responseSubscription) {
      g_dbus_connection_signal_unsubscribe(bus, binding.responseSubscription);
      binding.responseSubscription = 0;
    }
    // A binding whose CreateSession has not answered yet has no session path and nothing to close.
    if (!binding.sessionPath.empty()) {
      g_dbus_connection_call(bus, kPortalName, binding.sessionPath.c_str(), kSessionInterface,
                             "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                             nullptr, nullptr, nullptr);
    }
  }

  // The binding is erased before the failure handler runs, so isBound is false inside it and later
  // replies for this ref are ignored; a ref already failed or unregistered gives no second call.
  void fail(HotKeyRef ref, int status) {
    auto it = bindings.find(ref);
    if (it == bindings.end()) return;
    release(it->second);
    bindings.erase(it);
    if (failureHandler) failureHandler(ref, status);
  }

  // Waits for the Response of the request that `token` names, then runs `next`.
  void awaitResponse(HotKeyRef ref, const std::string& token) {
    Binding& binding = bindings.at(ref);
    // createSession and bind call this before making their portal call, so a Response sent right
    // after the call cannot be missed.
    if (binding.responseSubscription) {
      g_dbus_connection_signal_unsubscribe(bus, binding.responseSubscription);
    }
    // Example: sender "1_42" and token T give /org/freedesktop/portal/desktop/request/1_42/T.
    const std::string path =
        std::string(kPortalPath) + "/request/" + senderPathPart(bus) + "/" + token;
    binding.responseSubscription = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &State::onResponse, context(ref), &State::freeContext);
  }

  static void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
    auto* c = static_cast<Context*>(data);
    auto self = c->state.lock();
    // Signals with an unexpected parameter type are dropped without failing the binding.
    if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    auto it = self->bindings.find(c->ref);
    if (it == self->bindings.end()) return;
    guint32 code = 0;
    GVariant* results = nullptr;
    // The @a{sv} format gives a new reference to the results, released by `owned`.
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    VariantPtr owned(results);
    // Any non-zero response code ends the registration, and that code is the status the failure
    // handler receives.
    if (code != 0) {
      self->fail(c->ref, static_cast<int>(code));
      return;
    }
    Binding& binding = it->second;
    // An empty session path means this answers CreateSession; the session path then leads to
    // BindShortcuts.
    if (binding.sessionPath.empty()) {
      const gchar* session = nullptr;
      if (!g_variant_lookup(results, "session_handle", "&s", &session) || !session ||
          !g_variant_is_object_path(session)) {
        // A missing or malformed session handle is reported as unavailable.
        self->fail(c->ref, unavailable);
        return;
      }
      binding.sessionPath = session;
      self->bind(c->ref);
    } else if (!binding.bound) {
      // The desktop may answer without binding anything (it declined, or the user left the
      // shortcut unassigned): that is a refusal, not a grant.
      if (!bindsOurShortcut(results)) {
        self->fail(c->ref, refused);
        return;
      }
      // Once bound, further Responses on this request path change nothing.
      binding.bound = true;
      if (self->acceptedHandler) self->acceptedHandler(c->ref);
    }
  }

  // True when a BindShortcuts answer lists our shortcut among the bound ones.
  static bool bindsOurShortcut(GVariant* results) {
    // Null when the key is missing or has another type, and a missing list counts as binding
    // nothing.
    GVariant* raw = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (!raw) return false;
    VariantPtr shortcuts(raw);
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts.get());
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    bool found = false;
    // Each entry's properties reference is released in its own iteration; `id` points into
    // `shortcuts` and stays valid while that is held.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      VariantPtr owned(properties);
      if (std::string_view(id) == shortcutId) found = true;
    }
    return found;
  }

  // The portal answered whether it has the interface: without it there is nothing to register
  // with; with it the session is asked for.
  static void onVersion(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership of the Context, freeing it on every return.
    std::unique_ptr<Context> c(static_cast<Context*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    ErrorPtr error(raw);
    VariantPtr owned(reply);
    auto self = c->state.lock();
    // A registration that failed or was unregistered meanwhile goes no further.
    if (!self || !self->bindings.contains(c->ref)) return;
    // Any error reply, such as from a bus without the portal or without GlobalShortcuts, counts as
    // unavailable; the version value itself is not read.
    if (!reply) {
      self->fail(c->ref, unavailable);
      return;
    }
    self->createSession(c->ref);
  }

  void askForVersion(HotKeyRef ref) {
    g_dbus_connection_call(bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kShortcutsInterface, "version"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           &State::onVersion, context(ref));
  }

  // Completion of both CreateSession and BindShortcuts. The reply, the request's object path, is
  // dropped because awaitResponse already built that path from the token; only a failed call
  // matters, and it fails the binding as unavailable.
  static void onCallDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Context> c(static_cast<Context*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    ErrorPtr error(raw);
    if (reply) g_variant_unref(reply);
    auto self = c->state.lock();
    if (self && error) self->fail(c->ref, unavailable);
  }

  // One token names both the request and the session, so the Response comes at
  // .../request/<sender>/<token>.
  void createSession(HotKeyRef ref) {
    Binding& binding = bindings.at(ref);
    awaitResponse(ref, binding.token);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(binding.token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(binding.token.c_str()));
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kShortcutsInterface, "CreateSession",
                           g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &State::onCallDone,
                           context(ref));
  }

  // BindShortcuts needs the session path, so only onResponse calls this, after CreateSession's
  // answer.
  void bind(HotKeyRef ref) {
    Binding& binding = bindings.at(ref);
    // Example: token "X" gives "X_bind".
    const std::string token = binding.token + "_bind";
    awaitResponse(ref, token);
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string("Show or hide the Ask NB launcher"));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(binding.trigger.c_str()));
    // One shortcut per session, named by shortcutId, the id bindsOurShortcut and onActivated
    // match.
    g_variant_builder_add(&shortcuts, "(sa{sv})", shortcutId, &properties);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // The empty string is the parent window identifier: no window is named for a dialog the
    // desktop may show.
    g_dbus_connection_call(
        bus, kPortalName, kPortalPath, kShortcutsInterface, "BindShortcuts",
        g_variant_new("(oa(sa{sv})sa{sv})", binding.sessionPath.c_str(), &shortcuts, "", &options),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &State::onCallDone,
        context(ref));
  }

  static void onActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* c = static_cast<Context*>(data);
    auto self = c->state.lock();
    if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* shortcut = nullptr;
    // The timestamp and options are skipped by passing null; the & formats borrow strings from
    // `parameters`.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &shortcut, nullptr, nullptr);
    if (std::string(shortcut) != shortcutId) return;
    // An activation whose session belongs to no stored binding, such as one that failed or was
    // unregistered, is ignored.
    for (const auto& [ref, binding] : self->bindings) {
      if (binding.sessionPath == session) {
        if (self->handler) self->handler(binding.id);
        return;
      }
    }
  }
};

// Nothing connects here; busAddress is used by the first installHandler.
PortalHotKeyService::PortalHotKeyService(std::string busAddress)
    : state_(std::make_shared<State>()) {
  state_->busAddress = std::move(busAddress);
}

// When the last owner of the State lets go, ~State closes open sessions and drops the bus
// connection.
PortalHotKeyService::~PortalHotKeyService() = default;

// The bus opens once; later calls only replace the handler.
int PortalHotKeyService::installHandler(Handler handler) {
  if (!state_->bus) {
    GError* raw = nullptr;
    // For an explicit address the flags authenticate as a client and register with the message
    // bus, which assigns the unique name senderPathPart reads.
    GDBusConnection* bus =
        state_->busAddress.empty()
            ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw)
            : g_dbus_connection_new_for_address_sync(
                  state_->busAddress.c_str(),
                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &raw);
    ErrorPtr error(raw);
    // The error is freed by ErrorPtr; no subscription is made and the bus stays unset.
    if (!bus) return unavailable;
    state_->bus = bus;
    state_->activatedSubscription = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &State::onActivated, state_->context(0), &State::freeContext);
  }
  state_->handler = std::move(handler);
  return noErr;
}

HotKeyService::Registration PortalHotKeyService::registerHotKey(std::uint32_t keyCode,
                                                                std::uint32_t modifiers,
                                                                HotKeyID id) {
  // Requires the bus that installHandler opens.
  if (!state_->bus) return {unavailable, std::nullopt};
  const auto trigger = KeyCombination::toTrigger(keyCode, modifiers);
  // A combination without trigger text fails at once, without contacting the portal.
  if (!trigger) return {unsupportedCombination, std::nullopt};

  // Refs start at 1 and are never reused within this service.
  const HotKeyRef ref = state_->nextRef++;
  State::Binding binding;
  binding.id = id;
  binding.trigger = *trigger;
  // Built from the pid and the ref, only letters, digits and underscores, as an object path
  // element allows, and distinct for each registration here.
  binding.token = "nimbaro_" + std::to_string(getpid()) + "_" + std::to_string(ref);
  state_->bindings.emplace(ref, std::move(binding));
  // Nothing here waits for the bus: whether the portal is there at all comes back later, and
  // without it the registration fails through the failure handler.
  state_->askForVersion(ref);
  return {noErr, ref, true};
}

// Unknown refs are ignored and no handler runs; replies still pending for the ref find no binding.
void PortalHotKeyService::unregisterHotKey(HotKeyRef ref) {
  auto it = state_->bindings.find(ref);
  if (it == state_->bindings.end()) return;
  state_->release(it->second);
  state_->bindings.erase(it);
}

// Handlers are read when answers arrive, so a replacement applies to answers that come later.
void PortalHotKeyService::setFailureHandler(FailureHandler handler) {
  state_->failureHandler = std::move(handler);
}

void PortalHotKeyService::setAcceptedHandler(AcceptedHandler handler) {
  state_->acceptedHandler = std::move(handler);
}

// Pending, failed and unregistered refs all give false.
bool PortalHotKeyService::isBound(HotKeyRef ref) const {
  auto it = state_->bindings.find(ref);
  return it != state_->bindings.end() && it->second.bound;
}

}  // namespace nb
