/*
 * Drives the GNOME Shell of the test session over the session bus with synchronous GDBus calls.
 * Each call goes through the local call() helper, which waits up to ten seconds and yields a null
 * reply on any error. The constructor takes the bus name that lets this process inspect windows
 * and the screen. It then creates and starts a mutter remote-desktop session, whose object path
 * pressKeys, movePointer and click send input to; the destructor stops that session. The query
 * methods read the Shell's introspection, screenshot, extension and tray-watcher interfaces and
 * return empty or false when a call fails. The input methods sleep afterwards to let the Shell
 * act.
 */
#include "support/GnomeShell.hpp"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace nb::test {

namespace {

// The limit applies per call, so each call that gets no answer can hold the test for up to ten
// seconds.
constexpr int kTimeoutMs = 10000;
constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopSession = "org.gnome.Mutter.RemoteDesktop.Session";
// A name the Shell lets look at its windows and take screenshots.
constexpr const char* kAllowedName = "org.freedesktop.impl.portal.desktop.gnome";

// Frees a reply when its Variant goes out of scope; replies from g_dbus_connection_call_sync
// belong to the caller.
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// A call's answer, or null (the error is dropped: the callers say what failed).
Variant call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
             const char* method, GVariant* parameters, const char* replyType) {
  // A floating parameters variant built with g_variant_new is consumed by the call. Giving a
  // replyType makes GDBus check the reply's type, so a reply of another shape also comes back
  // null.
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  return Variant(reply);
}

}  // namespace

std::optional<std::string> GnomeShell::unavailable() {
  // Any text in NB_GUI_GNOME_UNAVAILABLE is taken as the reason; otherwise the only test is
  // whether NB_GUI_GNOME_SHELL_LOG is set at all.
  if (const char* why = std::getenv("NB_GUI_GNOME_UNAVAILABLE"); why && *why) return why;
  if (!std::getenv("NB_GUI_GNOME_SHELL_LOG")) return "the test does not run under GNOME Shell";
  return std::nullopt;
}

std::filesystem::path GnomeShell::applicationsFolder() {
  const char* folder = std::getenv("NB_GUI_GNOME_APPLICATIONS");
  // An unset variable gives an empty path, which callers have to check for.
  return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

GnomeShell::GnomeShell() {
  GError* error = nullptr;
  // shared_ptr calls its deleter even for a null pointer, so the deleter skips the null that a
  // failed g_bus_get_sync leaves.
  bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error), [](GDBusConnection* c) {
    if (c) g_object_unref(c);
  });
  if (!bus_) {
    std::string what = error ? error->message : "no session bus";
    g_clear_error(&error);
    throw std::runtime_error(what);
  }
  // The portal's name has to be held before the windows and screenshot calls, since the Shell
  // answers those only for it.
  if (!call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", kAllowedName, 0u), "(u)")) {
    throw std::runtime_error(std::string("cannot take the bus name ") + kAllowedName);
  }
  Variant session = call(bus_.get(), kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                         kRemoteDesktop, "CreateSession", nullptr, "(o)");
  if (!session) throw std::runtime_error("the Shell opens no remote-desktop session");
  const char* path = nullptr;
  // &o borrows the path from the reply, so it is copied into inputSession_ before session is
  // freed.
  g_variant_get(session.get(), "(&o)", &path);
  inputSession_ = path;
  // The session must be started before any input is sent to the path that send() uses.
  if (!call(bus_.get(), kRemoteDesktop, inputSession_.c_str(), kRemoteDesktopSession, "Start",
            nullptr, nullptr)) {
    throw std::runtime_error("the Shell's virtual keyboard does not start");
  }
  // The Shell starts in its overview, which keeps the keyboard.
  call(bus_.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
       g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive", g_variant_new_boolean(FALSE)),
       nullptr);
  // Running as root, the Shell warns in a banner at start, which would stand in front of the
  // test's own: Super+N takes the keyboard to the banner shown, Return takes it off.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // pressKeys waits after each chord, so the banner already has the keyboard when Return is
  // pressed.
  pressKeys({0xffeb, 0x006e});
  pressKeys({0xff0d});
}

GnomeShell::~GnomeShell() {
  if (!bus_) return;
  // Stops only a session that was created, and any error is ignored.
  if (!inputSession_.empty()) {
    call(bus_.get(), kRemoteDesktop, inputSession_.c_str(), kRemoteDesktopSession, "Stop", nullptr,
         nullptr);
  }
}

std::vector<GnomeShell::Window> GnomeShell::windows() const {
  std::vector<Window> out;
  Variant reply = call(bus_.get(), "org.gnome.Shell", "/org/gnome/Shell/Introspect",
                       "org.gnome.Shell.Introspect", "GetWindows", nullptr, "(a{ta{sv}})");
  if (!reply) return out;
  // The reply is a one-element tuple whose child 0 maps each window's 64-bit id to its properties.
  Variant all(g_variant_get_child_value(reply.get(), 0));
  GVariantIter iter;
  g_variant_iter_init(&iter, all.get());
  guint64 id = 0;
  GVariant* next = nullptr;
  // @a{sv} hands over a new reference to each window's properties, which properties frees at the
  // end of the turn. Keys missing from the map leave the Window's defaults: empty strings and not
  // focused.
  while (g_variant_iter_next(&iter, "{t@a{sv}}", &id, &next)) {
    const Variant properties(next);
    Window w;
    const char* text = nullptr;
    // &s borrows from properties, so the text is copied into the Window before properties is
    // freed.
    if (g_variant_lookup(properties.get(), "app-id", "&s", &text)) w.appId = text;
    if (g_variant_lookup(properties.get(), "title", "&s", &text)) w.title = text;
    gboolean focused = FALSE;
    if (g_variant_lookup(properties.get(), "has-focus", "b", &focused)) w.focused = focused;
    out.push_back(std::move(w));
  }
  return out;
}

bool GnomeShell::screenshot(const std::filesystem::path& file) const {
  Variant reply = call(bus_.get(), "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                       "org.gnome.Shell.Screenshot", "Screenshot",
                       g_variant_new("(bbs)", FALSE, FALSE, file.c_str()), "(bs)");
  if (!reply) return false;
  gboolean done = FALSE;
  // The nullptr skips the file name in the reply. The result is true only when the Shell reports
  // success and the file now exists.
  g_variant_get(reply.get(), "(b&s)", &done, nullptr);
  return done && std::filesystem::exists(file);
}

// Errors are dropped, so input sent before the session starts, or after it ends, simply has no
// effect.
void GnomeShell::send(const char* method, GVariant* parameters) const {
  call(bus_.get(), kRemoteDesktop, inputSession_.c_str(), kRemoteDesktopSession, method, parameters,
       nullptr);
}

void GnomeShell::pressKeys(std::initializer_list<std::uint32_t> keysyms) const {
  // For {a, b} this sends press a, press b, release b, release a: every key is down together
  // before any is let go.
  for (std::uint32_t k : keysyms) send("NotifyKeyboardKeysym", g_variant_new("(ub)", k, TRUE));
  for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it) {
    send("NotifyKeyboardKeysym", g_variant_new("(ub)", *it, FALSE));
  }
  // The Shell handles the keys after the calls have returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void GnomeShell::movePointer(int x, int y) const {
  // The virtual pointer moves only by steps: first into the top-right corner, whatever the
  // screen's size, then from there. The top-right corner has no hot corner.
  int width = 1920;
  // Without NB_GUI_GNOME_SCREEN the width is taken as 1920 pixels.
  if (const char* screen = std::getenv("NB_GUI_GNOME_SCREEN")) width = std::atoi(screen);
  // The step is so large that the pointer ends in the top-right corner on any screen, at x = width
  // - 1 and y = 0.
  send("NotifyPointerMotionRelative", g_variant_new("(dd)", 100000.0, -100000.0));
  // Gives the Shell time to apply the move to the corner before the relative step is measured from
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // From the corner (width - 1, 0), a step of (x - (width - 1), y) lands on (x, y). For example,
  // with width 1920 and a target of (100, 50), the step is (-1819, 50).
  send("NotifyPointerMotionRelative",
       g_variant_new("(dd)", static_cast<double>(x - (width - 1)), static_cast<double>(y)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void GnomeShell::click(int x, int y) const {
  constexpr std::int32_t kLeftButton = 0x110;  // BTN_LEFT
  movePointer(x, y);
  // A press followed at once by a release makes one click at the point where the pointer rests.
  send("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, TRUE));
  send("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, FALSE));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

std::vector<std::string> GnomeShell::registeredItems() const {
  std::vector<std::string> out;
  Variant reply =
      call(bus_.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
           "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"),
           "(v)");
  if (!reply) return out;
  GVariant* inner = nullptr;
  // (v) unwraps the property into a new reference, which value frees.
  g_variant_get(reply.get(), "(v)", &inner);
  const Variant value(inner);
  // Entries are read only when the property really is a string array; otherwise the list stays
  // empty.
  if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
    GVariantIter iter;
    g_variant_iter_init(&iter, value.get());
    const char* entry = nullptr;
    while (g_variant_iter_next(&iter, "&s", &entry)) out.emplace_back(entry);
  }
  return out;
}

bool GnomeShell::watcherPresent() const {
  Variant reply =
      call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), "(b)");
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

bool GnomeShell::disableExtension(const std::string& uuid) const {
  Variant reply =
      call(bus_.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
           "DisableExtension", g_variant_new("(s)", uuid.c_str()), "(b)");
  // False both when the call fails and when the Shell reports that it did not disable the
  // extension.
  if (!reply) return false;
  gboolean done = FALSE;
  g_variant_get(reply.get(), "(b)", &done);
  return done;
}

std::string GnomeShell::log() const {
  // The whole file is read again on each call; the result is empty when the variable is unset or
  // the file cannot be opened.
  const char* path = std::getenv("NB_GUI_GNOME_SHELL_LOG");
  if (!path) return {};
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace nb::test
