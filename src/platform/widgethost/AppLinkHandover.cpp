#include "platform/widgethost/AppLinkHandover.hpp"

#include <gdk/gdk.h>
#include <giomm.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.hpp"
#include "platform/widgethost/WidgetHostLog.hpp"

namespace nb {

namespace {

constexpr const char* kApplicationInterface = "org.freedesktop.Application";
constexpr int kOpenTimeoutMs = 10000;

std::filesystem::path ownFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = '\0';
  return std::filesystem::path(buffer).parent_path();
}

// A token of the user's click for the application that shows the link, from the display's
// launch context: on Wayland an xdg-activation token for our last input, on X11 a startup id
// carrying its time. Without it a compositor may keep the application's window behind the
// one in front. Empty without a display.
std::string activationToken(const std::string& program) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  std::unique_ptr<GdkAppLaunchContext, void (*)(gpointer)> context(
      gdk_display_get_app_launch_context(display), g_object_unref);
  std::unique_ptr<GAppInfo, void (*)(gpointer)> info(
      g_app_info_create_from_commandline(program.c_str(), nullptr,
                                         G_APP_INFO_CREATE_SUPPORTS_STARTUP_NOTIFICATION, nullptr),
      g_object_unref);
  if (!context || !info) return {};
  std::unique_ptr<char, void (*)(gpointer)> id(
      g_app_launch_context_get_startup_notify_id(G_APP_LAUNCH_CONTEXT(context.get()), info.get(),
                                                 nullptr),
      g_free);
  return id ? std::string(id.get()) : std::string();
}

}  // namespace

struct AppLinkHandover::Impl {
  std::string applicationId;
  std::string program;

  // Starts the application's program with the link. GLib detaches it (through an
  // intermediate child, which it reaps), so it outlives this process.
  // The token goes in the environment, where GTK looks for it when the program opens its
  // first window (or hands the link on to a running instance).
  void start(const std::string& link, const std::string& token) const {
    std::vector<std::string> owned{program, link};
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::unique_ptr<char*, void (*)(char**)> envp(g_get_environ(), g_strfreev);
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
      envp.reset(token.empty() ? g_environ_unsetenv(envp.release(), name)
                               : g_environ_setenv(envp.release(), name, token.c_str(), TRUE));
    }
    const GSpawnFlags flags =
        std::filesystem::path(program).is_absolute() ? G_SPAWN_DEFAULT : G_SPAWN_SEARCH_PATH;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), envp.get(), flags, nullptr, nullptr, nullptr,
                       &error)) {
      widgetHostLog().error("cannot start %s for %s: %s", program.c_str(),
                            link.c_str(), error && error->message ? error->message : "unknown");
      if (error) g_error_free(error);
      return;
    }
    widgetHostLog().info("started %s for %s", program.c_str(), link.c_str());
  }
};

AppLinkHandover::AppLinkHandover(std::string applicationId, std::string program)
    : impl_(std::make_shared<Impl>(Impl{std::move(applicationId), std::move(program)})) {}

AppLinkHandover::~AppLinkHandover() = default;

void AppLinkHandover::open(const URL& link) {
  const std::string text = link.absoluteString();
  Glib::RefPtr<Gio::DBus::Connection> bus;
  try {
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
  } catch (const Glib::Error& e) {
    widgetHostLog().error("no session bus for %s: %s", text.c_str(), e.what());
  }
  const std::string token = activationToken(impl_->program);
  if (!bus) return impl_->start(text, token);

  const std::vector<Glib::ustring> uris{text};
  std::map<Glib::ustring, Glib::VariantBase> platformData;
  if (!token.empty()) {
    // The names GTK reads on Wayland and on X11.
    platformData["activation-token"] = Glib::Variant<Glib::ustring>::create(token);
    platformData["desktop-startup-id"] = Glib::Variant<Glib::ustring>::create(token);
  }
  const Glib::VariantContainerBase parameters = Glib::VariantContainerBase::create_tuple(
      {Glib::Variant<std::vector<Glib::ustring>>::create(uris),
       Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create(platformData)});
  std::weak_ptr<Impl> weak = impl_;
  // Not started by the bus: an installed copy's service file would start the installed
  // program, not the one beside this host.
  bus->call(
      Bundle::applicationObjectPath(impl_->applicationId), kApplicationInterface, "Open",
      parameters,
      [bus, weak, text, token](Glib::RefPtr<Gio::AsyncResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        try {
          bus->call_finish(result);
          widgetHostLog().info("handed %s to the running %s", text.c_str(),
                               self->applicationId.c_str());
          return;
        } catch (const Glib::Error& e) {
          const GError* raw = e.gobj();
          const bool notRunning =
              raw && (g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
          // Any other failure starts the program too: a second instance hands the link on to
          // the first itself.
          if (!notRunning) {
            widgetHostLog().error("%s did not take %s: %s",
                                  self->applicationId.c_str(), text.c_str(), e.what());
          }
        }
        self->start(text, token);
      },
      impl_->applicationId, kOpenTimeoutMs, Gio::DBus::CallFlags::NO_AUTO_START);
}

std::optional<std::string> AppLinkHandover::programBeside(const std::string& name) {
  const std::filesystem::path folder = ownFolder();
  if (folder.empty()) return std::nullopt;
  const std::filesystem::path candidate = folder / name;
  if (access(candidate.c_str(), X_OK) != 0) return std::nullopt;
  return candidate.string();
}

}  // namespace nb
