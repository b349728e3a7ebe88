/*
 * Keeps the process-wide appearance choice and the desktop's last reported colour scheme in one
 * static state, and writes their combination into GTK's prefer-dark setting. Setting an appearance
 * applies it at once. The first time this happens with a display, it also starts an asynchronous
 * chain: the session bus, then a subscription to the portal's SettingChanged signal, then a
 * ReadOne call that falls back to Read on an unknown-method error. Replies and signals both pass
 * through takeColorScheme, which stores the scheme and reapplies, so later desktop changes take
 * effect while the appearance follows the system.
 */
#include "platform/ui/Theme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

namespace nb {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
constexpr const char* kPreferDarkProperty = "gtk-application-prefer-dark-theme";

// Deleters for the GLib reference types, so each reference taken is released by its unique_ptr on
// every return path.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// What the process has chosen and heard; lives until the process ends.
struct State {
  Theme::Appearance appearance = Theme::Appearance::followSystem;
  std::optional<Theme::SystemColorScheme> system;
  // Set once the bus request has started, so later setApplicationAppearance calls do not subscribe
  // a second time.
  bool listening = false;
  ConnectionPtr connection;
  guint subscription = 0;

  // Drops the signal subscription at process exit; the connection's reference is released
  // afterwards, when its member is destroyed.
  ~State() {
    if (connection && subscription != 0) {
      g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    }
  }
};

// A function-local static, created on first use and destroyed at exit.
State& state() {
  static State s;
  return s;
}

void apply() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;  // no display
  const State& s = state();
  // None means the desktop stated no preference, so the property is reset to GTK's own default
  // rather than forced to false. Example: followSystem with noPreference resets it, while light
  // writes FALSE whatever the desktop says.
  const std::optional<bool> dark = Theme::preferDarkTheme(s.appearance, s.system);
  if (dark) {
    g_object_set(settings, kPreferDarkProperty, *dark ? TRUE : FALSE, nullptr);
  } else {
    gtk_settings_reset_property(settings, kPreferDarkProperty);
  }
}

// The portal's answer may come wrapped in one variant more than its signature says (older
// portals answer Read that way).
void takeColorScheme(GVariant* value) {
  // Takes its own reference, so the loop can replace v and release each wrapping layer; the caller
  // keeps its reference to value.
  VariantPtr v(g_variant_ref(value));
  while (v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT)) {
    v.reset(g_variant_get_variant(v.get()));
  }
  if (!v) return;
  std::optional<Theme::SystemColorScheme> scheme;
  // A uint32 is taken as is, and a signed int32 only when it is non-negative. Example: uint32 1
  // gives preferDark, and int32 -1 gives none. Any other type stores none, which apply turns into
  // GTK's default.
  if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)) {
    scheme = Theme::systemColorSchemeFromPortal(g_variant_get_uint32(v.get()));
  } else if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_INT32) &&
             g_variant_get_int32(v.get()) >= 0) {
    scheme = Theme::systemColorSchemeFromPortal(
        static_cast<std::uint32_t>(g_variant_get_int32(v.get())));
  }
  // Stored even when none, so systemColorScheme reports exactly the last value heard.
  state().system = scheme;
  apply();
}

void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer) {
  // Checking the signature first means g_variant_get below is never given a format that does not
  // match.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* raw = nullptr;
  // &s borrows both strings from parameters, while v returns a new reference that value releases.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &raw);
  VariantPtr value(raw);
  // The key check picks color-scheme out of the other appearance settings the subscription also
  // delivers.
  if (g_strcmp0(ns, kAppearanceNamespace) == 0 && g_strcmp0(key, kColorSchemeKey) == 0) {
    takeColorScheme(value.get());
  }
}

// Declared ahead because onRead calls it to retry.
void read(const char* method);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  // The user-data pointer is the only flag: non-null marks a ReadOne call. A failing Read
  // therefore never retries, which keeps the fallback from looping.
  const bool wasReadOne = data != nullptr;
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  ErrorPtr error(raw);
  if (error) {
    // Portals before version 2 know only Read. Any other failure (no portal, no such
    // setting) leaves the desktop's GTK settings in charge.
    if (wasReadOne && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      read("Read");
    }
    return;
  }
  // The reply's signature is (v); child 0 is the variant that takeColorScheme unwraps.
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  takeColorScheme(value.get());
}

void read(const char* method) {
  State& s = state();
  if (!s.connection) return;
  const bool readOne = g_strcmp0(method, "ReadOne") == 0;
  // A timeout of -1 uses the D-Bus default, and the reply arrives on the main loop in onRead.
  g_dbus_connection_call(s.connection.get(), kPortalName, kPortalPath, kSettingsInterface, method,
                         g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onRead,
                         readOne ? GINT_TO_POINTER(1) : nullptr);
}

void onBus(GObject*, GAsyncResult* result, gpointer) {
  GError* raw = nullptr;
  // The error is only freed; a null connection alone decides the outcome.
  ConnectionPtr connection(g_bus_get_finish(result, &raw));
  ErrorPtr error(raw);
  if (!connection) return;  // no session bus: GTK's own settings stay
  State& s = state();
  s.connection = std::move(connection);
  // Subscribing before the first read means a change sent while the read is pending is still
  // heard.
  s.subscription = g_dbus_connection_signal_subscribe(
      s.connection.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
      kAppearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, nullptr, nullptr);
  read("ReadOne");
}

}  // namespace

// An explicit light or dark ignores the desktop. Follow-system maps preferDark and preferLight,
// and leaves noPreference or an unknown scheme as none.
std::optional<bool> Theme::preferDarkTheme(Appearance appearance,
                                           std::optional<SystemColorScheme> system) {
  switch (appearance) {
    case Appearance::light:
      return false;
    case Appearance::dark:
      return true;
    case Appearance::followSystem:
      break;
  }
  if (system == SystemColorScheme::preferDark) return true;
  if (system == SystemColorScheme::preferLight) return false;
  return std::nullopt;
}

// Numbers outside 0 to 2, such as 3, give none.
std::optional<Theme::SystemColorScheme> Theme::systemColorSchemeFromPortal(std::uint32_t value) {
  switch (value) {
    case 0:
      return SystemColorScheme::noPreference;
    case 1:
      return SystemColorScheme::preferDark;
    case 2:
      return SystemColorScheme::preferLight;
    default:
      return std::nullopt;
  }
}

void Theme::setApplicationAppearance(Appearance appearance) {
  State& s = state();
  s.appearance = appearance;
  // Without a default display the portal is not contacted and listening stays false, so a later
  // call made with a display starts listening.
  if (!s.listening && gtk_settings_get_default()) {
    s.listening = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, nullptr);
  }
  // Applies at once with whatever scheme is already known; the portal's answer reapplies later.
  apply();
}

Theme::Appearance Theme::applicationAppearance() {
  return state().appearance;
}

std::optional<Theme::SystemColorScheme> Theme::systemColorScheme() {
  return state().system;
}

}  // namespace nb
