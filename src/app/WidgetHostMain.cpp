// nimbaro-widgets: shows the widgets of the Nimbaro widget extension on the desktop and
// places or removes them.
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/FloatingPanel.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/widgethost/AppLinkHandover.hpp"
#include "platform/widgethost/MonitorWorkArea.hpp"
#include "platform/widgethost/PlacedWidgetStore.hpp"
#include "platform/widgethost/WidgetAutostart.hpp"
#include "platform/widgethost/WidgetExtension.hpp"
#include "platform/widgethost/WidgetHost.hpp"
#include "platform/widgethost/WidgetHostCommandLine.hpp"
#include "platform/widgethost/WidgetPlacement.hpp"

namespace {

using nb::WidgetHostCommandLine;

constexpr const char* kLibraryName = "libNimbaroWidgets.so";
constexpr const char* kApplicationProgram = "nimbaro";
constexpr const char* kApplicationScheme = "nimbaro";

std::filesystem::path executableFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = '\0';
  return std::filesystem::path(buffer).parent_path();
}

// --extension, then NB_WIDGETS_EXTENSION, then the installed library (its folder relative to
// the program's, as the build was configured), then the one in the build folder.
std::string extensionPath(const WidgetHostCommandLine& command) {
  if (command.extensionPath) return *command.extensionPath;
  if (const char* env = std::getenv("NB_WIDGETS_EXTENSION"); env && *env) return env;
  const std::filesystem::path folder = executableFolder();
  const std::filesystem::path installed = folder / NB_WIDGETS_LIBRARY_FROM_PROGRAM / kLibraryName;
  std::error_code ec;
  if (std::filesystem::exists(installed, ec)) return installed.lexically_normal().string();
  return (folder / "NimbaroWidgets" / kLibraryName).string();
}

std::string applicationId() {
  return nb::Bundle::main().bundleIdentifier() + ".WidgetHost";
}

// A running host picks up a changed placement at once. Without one (or without a session
// bus) nothing is told: the next host start reads the placements anyway.
void tellRunningHost() {
  Gio::init();
  try {
    auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
    auto reply = bus->call_sync("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                                Glib::VariantContainerBase::create_tuple(
                                    Glib::Variant<Glib::ustring>::create(applicationId())),
                                "org.freedesktop.DBus");
    Glib::Variant<bool> owned;
    reply.get_child(owned, 0);
    if (!owned.get()) return;
    // The running host's actions, as GApplication exports them on the bus.
    std::string path = "/" + applicationId();
    std::replace(path.begin(), path.end(), '.', '/');
    std::vector<Glib::VariantBase> args{
        Glib::Variant<Glib::ustring>::create("sync"),
        Glib::Variant<std::vector<Glib::VariantBase>>::create({}),
        Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create({})};
    bus->call_sync(path, "org.gtk.Actions", "Activate",
                   Glib::VariantContainerBase::create_tuple(args), applicationId());
  } catch (const Glib::Error&) {
  }
}

// Opens the display for the commands that only ask it something, with gtkmm ready for the
// toolkit's objects (Gtk::Application does both when the host runs); false without a display.
bool openDisplay() {
  static const bool opened = [] {
    if (!gtk_init_check()) return false;
    Gtk::init_gtkmm_internals();
    return true;
  }();
  return opened;
}

// Where the widgets go on this desktop, when its display can be reached; a running host places
// them anew in its own work area anyway.
nb::WorkArea currentWorkArea() {
  if (openDisplay()) {
    if (auto area = nb::MonitorWorkArea::primary()) return *area;
  }
  return nb::WidgetPlacement::kFallbackArea;
}

// The autostart entry follows the placed widgets. A failure loses no widget: it is told, and the
// widgets still show whenever the host is started.
void updateAutostart(bool widgetsPlaced) {
  try {
    nb::WidgetAutostart::forUser(applicationId(), (executableFolder() / "nimbaro-widgets").string(),
                                 nb::Bundle::main().bundleIdentifier())
        .update(widgetsPlaced);
  } catch (const std::runtime_error& e) {
    std::cerr << "nimbaro-widgets: " << e.what() << "\n";
  }
}

std::string families(const nb::WidgetConfiguration& widget) {
  std::string out;
  for (nb::WidgetFamily f : widget.supportedFamilies()) {
    if (!out.empty()) out += ", ";
    out += nb::widgetFamilyName(f);
  }
  return out;
}

int add(const nb::WidgetExtension& extension, nb::PlacedWidgetStore& store,
        const WidgetHostCommandLine& command) {
  auto widget = extension.widget(command.kind);
  if (!widget) {
    std::cerr << "nimbaro-widgets: there is no widget \"" << command.kind << "\". Widgets:";
    for (const auto& w : extension.widgets()) std::cerr << " " << w->kind();
    std::cerr << "\n";
    return 2;
  }
  const auto supported = widget->supportedFamilies();
  if (std::find(supported.begin(), supported.end(), command.family) == supported.end()) {
    std::cerr << "nimbaro-widgets: " << command.kind << " comes in " << families(*widget)
              << ", not " << nb::widgetFamilyName(command.family) << ".\n";
    return 2;
  }
  nb::PlacedWidget placed;
  try {
    placed = store.add(command.kind, command.family, currentWorkArea());
  } catch (const std::runtime_error& e) {
    std::cerr << "nimbaro-widgets: " << e.what() << "\n";
    return 1;
  }
  std::cout << "Placed widget " << placed.id << ": " << placed.kind << " ("
            << nb::widgetFamilyName(placed.family) << ") at " << placed.x << "," << placed.y
            << "\n";
  updateAutostart(true);
  tellRunningHost();
  return 0;
}

int list(const nb::WidgetExtension& extension, const std::vector<nb::PlacedWidget>& placed) {
  if (placed.empty()) std::cout << "No widgets are placed.\n";
  // Where the compositor places every window, the places are the layout inside the one window
  // that shows the widgets together, not places on the screen.
  if (!placed.empty() && openDisplay() && !nb::FloatingPanel::clientPlacesWindows()) {
    std::cout << "The widgets show together in one window, which the compositor places on the "
                 "screen; the positions below are their places inside it.\n";
  }
  for (const nb::PlacedWidget& p : placed) {
    std::cout << p.id << "\t" << p.kind << "\t" << nb::widgetFamilyName(p.family) << "\t" << p.x
              << "," << p.y << "\n";
  }
  std::cout << "Widgets to place:\n";
  for (const auto& w : extension.widgets()) {
    std::cout << "  " << w->kind() << " (" << families(*w) << "): " << w->displayName() << " — "
              << w->description() << "\n";
  }
  return 0;
}

int run(const nb::WidgetExtension& extension, nb::PlacedWidgetStore& store, const char* argv0) {
  // The X11 class of the windows, like their Wayland app id and the desktop entry's name.
  g_set_prgname(applicationId().c_str());
  auto app = Gtk::Application::create(applicationId());
  nb::MainExecutor executor;
  nb::ScopedMainExecutor installed(executor);
  std::unique_ptr<nb::WidgetHost> host;
  // A widget's nimbaro: link goes to Nimbaro itself: the running one, or the nimbaro beside
  // this program (an install's or this build's), started for it. No scheme handler needed.
  nb::AppLinkHandover handover(
      nb::Bundle::main().bundleIdentifier(),
      nb::AppLinkHandover::programBeside(kApplicationProgram).value_or(kApplicationProgram));
  nb::Workspace::shared().setOwnScheme(kApplicationScheme,
                                       [&handover](const nb::URL& link) { handover.open(link); });

  app->signal_startup().connect([&] {
    host = std::make_unique<nb::WidgetHost>(extension, store, executor);
    host->onWindowCreated = [&](nb::WidgetWindow& window) { app->add_window(window); };
    host->onBoardCreated = [&](Gtk::Window& board) { app->add_window(board); };
    app->add_action("sync", [&] { host->syncWithStore(); });
    app->hold();
  });
  app->signal_activate().connect([&] {
    host->syncWithStore();
    if (host->windows().empty()) {
      updateAutostart(false);
      std::cerr << "nimbaro-widgets: no widgets are placed; place one with\n"
                   "  nimbaro-widgets --add WatchlistGlance --family medium\n";
      app->release();
    }
  });
  app->signal_shutdown().connect([&] { host.reset(); });
  char* args[] = {const_cast<char*>(argv0), nullptr};
  const int status = app->run(1, args);
  nb::Workspace::shared().setOwnScheme(kApplicationScheme, {});
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  WidgetHostCommandLine command;
  try {
    command = WidgetHostCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const WidgetHostCommandLine::UsageError& e) {
    std::cerr << "nimbaro-widgets: " << e.what() << "\n" << WidgetHostCommandLine::usage();
    return 2;
  }
  if (command.action == WidgetHostCommandLine::Action::help) {
    std::cout << WidgetHostCommandLine::usage();
    return 0;
  }
  if (command.action == WidgetHostCommandLine::Action::version) {
    const nb::BuildSettings& settings = nb::Bundle::main().settings();
    std::cout << "nimbaro-widgets " << settings.shortVersion << " (build " << settings.buildVersion
              << ")\n";
    return 0;
  }
  // Listing writes nothing: without a store there is no placed widget, and none is made.
  std::optional<nb::PlacedWidgetStore> store;
  const auto database = nb::DefaultsSuite::databasePath(applicationId());
  std::error_code ec;
  if (command.action != WidgetHostCommandLine::Action::list ||
      (database && std::filesystem::exists(*database, ec))) {
    store.emplace(nb::PlacedWidgetStore::hostSuite());
  }
  if (command.action == WidgetHostCommandLine::Action::remove) {
    bool removed = false;
    try {
      removed = store->remove(command.id, currentWorkArea());
    } catch (const std::runtime_error& e) {
      std::cerr << "nimbaro-widgets: " << e.what() << "\n";
      return 1;
    }
    if (!removed) {
      std::cerr << "nimbaro-widgets: no placed widget has the id " << command.id
                << " (see --list).\n";
      return 1;
    }
    std::cout << "Removed widget " << command.id << "\n";
    updateAutostart(!store->all().empty());
    tellRunningHost();
    return 0;
  }

  std::unique_ptr<nb::WidgetExtension> extension;
  try {
    extension = nb::WidgetExtension::load(extensionPath(command));
  } catch (const nb::WidgetExtension::LoadError& e) {
    std::cerr << "nimbaro-widgets: " << e.what() << "\n";
    return 1;
  }
  switch (command.action) {
    case WidgetHostCommandLine::Action::add:
      return add(*extension, *store, command);
    case WidgetHostCommandLine::Action::list:
      return list(*extension, store ? store->all() : std::vector<nb::PlacedWidget>{});
    default:
      return run(*extension, *store, argv[0]);
  }
}
