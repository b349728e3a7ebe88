#include "platform/ui/Application.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/log/Logger.hpp"
#include "platform/notify/DesktopNotifications.hpp"
#include "platform/notify/RemoteNotificationEntryPoint.hpp"
#include "platform/notify/RemoteNotificationRegistrar.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "platform/search/GnomeShellSearchProvider.hpp"
#include "platform/search/KRunnerRunner.hpp"
#include "platform/search/SearchableIndex.hpp"
#include "platform/search/UserActivity.hpp"
#include "platform/ui/AboutDialog.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/ForeignWindow.hpp"
#include "platform/ui/MenuLayout.hpp"
#include "platform/ui/ProgramIcons.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/ui/WindowActivation.hpp"

namespace nb {

namespace {

Application* gCurrent = nullptr;

bool nonEmpty(const char* value) {
  return value && *value;
}

// A token another process gives with its request is good for this long: the user acted a
// moment ago, and a token that was never used must not raise a window much later.
constexpr std::chrono::seconds kActivationTokenLifetime{10};

// The activation token in the platform data of a request handed to the running instance.
std::optional<std::string> activationToken(const Glib::VariantBase& platformData) {
  GVariant* data = const_cast<GVariant*>(platformData.gobj());
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT)) return std::nullopt;
  for (const char* key : {"activation-token", "desktop-startup-id"}) {
    const char* value = nullptr;
    if (g_variant_lookup(data, key, "&s", &value) && nonEmpty(value)) {
      return std::string(value);
    }
  }
  return std::nullopt;
}

// A second launch hands its links to the running instance and exits without opening the
// display, so GTK has no startup id of its own to send along: the one its launcher gave
// (a desktop entry started for a link, a widget's click) goes from the environment.
void (*gtkAddPlatformData)(GApplication*, GVariantBuilder*) = nullptr;

void addLauncherToken(GApplication* application, GVariantBuilder* builder) {
  if (gtkAddPlatformData) gtkAddPlatformData(application, builder);
  if (gdk_display_get_default()) return;  // GTK sent the display's own
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  if (!nonEmpty(token)) token = std::getenv("DESKTOP_STARTUP_ID");
  if (!nonEmpty(token) || !g_utf8_validate(token, -1, nullptr)) return;
  g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
  g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(token));
}

// `--NAME` of a command while an instance runs: the action goes straight to that instance's
// org.freedesktop.Application interface. Handed over through a GApplication of our own, the
// action would leave that object registered on the bus when this process ends without running
// it, which GLib warns about. True when the running instance took it; false when none runs.
bool handCommandToRunningInstance(const std::string& applicationId, const std::string& action) {
  Glib::RefPtr<Gio::DBus::Connection> bus;
  try {
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
  } catch (const Glib::Error&) {
    return false;  // no session bus: this process is the only instance
  }
  std::map<Glib::ustring, Glib::VariantBase> platformData;
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  if (!nonEmpty(token)) token = std::getenv("DESKTOP_STARTUP_ID");
  if (nonEmpty(token) && g_utf8_validate(token, -1, nullptr)) {
    platformData["activation-token"] = Glib::Variant<Glib::ustring>::create(token);
    platformData["desktop-startup-id"] = Glib::Variant<Glib::ustring>::create(token);
  }
  try {
    bus->call_sync(
        Bundle::applicationObjectPath(applicationId), "org.freedesktop.Application",
        "ActivateAction",
        Glib::VariantContainerBase::create_tuple(
            {Glib::Variant<Glib::ustring>::create(action),
             Glib::Variant<std::vector<Glib::VariantBase>>::create({}),
             Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create(platformData)}),
        applicationId, -1, Gio::DBus::CallFlags::NO_AUTO_START);
    return true;
  } catch (const Glib::Error&) {
    return false;  // nobody owns the name (or it went): this process starts
  }
}

// The GTK application with the desktop-search objects on its bus name. They are registered
// before the name is taken, so a search that started the application finds them at once.
class BusApplication : public Gtk::Application {
 public:
  static Glib::RefPtr<BusApplication> create(const std::string& id) {
    return Glib::make_refptr_for_instance<BusApplication>(new BusApplication(id));
  }

  std::unique_ptr<GnomeShellSearchProvider> searchProvider;
  std::unique_ptr<KRunnerRunner> runner;

 protected:
  explicit BusApplication(const std::string& id)
      : Gtk::Application(id, Gio::Application::Flags::HANDLES_OPEN) {
    auto* klass = G_APPLICATION_GET_CLASS(gobj());
    if (klass->add_platform_data != &addLauncherToken) {
      gtkAddPlatformData = klass->add_platform_data;
      klass->add_platform_data = &addLauncherToken;
    }
  }

  // Every request handed over (links, activation) may come with the token of the user's
  // action in another process; it goes with the window brought forward for it.
  void before_emit_vfunc(const Glib::VariantBase& platformData) override {
    if (std::optional<std::string> token = activationToken(platformData)) {
      if (nb::Application* a = nb::Application::current()) a->takeActivationToken(*token);
    }
    Gtk::Application::before_emit_vfunc(platformData);
  }

  bool dbus_register_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                           const Glib::ustring& objectPath) override {
    if (!Gtk::Application::dbus_register_vfunc(connection, objectPath)) return false;
    const SearchActivation activation = SearchActivation::continuingActivities(
        [](const UserActivity& activity) {
          if (nb::Application* a = nb::Application::current()) a->continueUserActivity(activity);
        },
        [] {
          if (nb::Application* a = nb::Application::current()) a->activate();
        });
    const std::string icon = Gio::Application::get_id();
    try {
      searchProvider = std::make_unique<GnomeShellSearchProvider>(
          connection->gobj(), std::string(objectPath) + "/SearchProvider",
          SearchableIndex::defaultIndex(), activation, icon);
      runner =
          std::make_unique<KRunnerRunner>(connection->gobj(), std::string(objectPath) + "/KRunner",
                                          SearchableIndex::defaultIndex(), activation, icon);
    } catch (const std::exception& e) {
      // Without them the desktop's search just does not list the application's entries.
      Logger(Bundle::main().bundleIdentifier(), "spotlight").error("%s", e.what());
    }
    return true;
  }

  void dbus_unregister_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                             const Glib::ustring& objectPath) override {
    runner.reset();
    searchProvider.reset();
    Gtk::Application::dbus_unregister_vfunc(connection, objectPath);
  }
};

}  // namespace

struct Application::Impl {
  Configuration config;
  Glib::RefPtr<BusApplication> app;
  std::vector<Scene> scenes;
  const WindowGroupScene* mainGroup = nullptr;
  const SettingsWindowScene* settingsScene = nullptr;
  Glib::RefPtr<Gio::Menu> applicationMenu;
  Glib::RefPtr<Gio::Menu> menubar;
  // The actions behind the scene's menu items, replaced whenever the menus are rebuilt.
  std::vector<std::string> commandActions;
  int unavailableItems = 0;
  std::vector<Subscription> commandModelObservers;
  sigc::connection menuRebuild;

  std::vector<std::shared_ptr<SceneWindow>> mainWindows;
  std::shared_ptr<SceneWindow> settingsWindow;
  // What the installed status-area items need for as long as the application runs.
  std::vector<std::shared_ptr<void>> installedExtras;
  std::map<Gtk::Window*, std::shared_ptr<ForeignWindow>> foreignWindows;
  std::unique_ptr<RemoteNotificationEntryPoint> notificationEntryPoint;
  // The last token another process gave for bringing a window forward, and when it came.
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> activationToken;
  std::size_t activations = 0;
  bool launched = false;
  bool quitting = false;
  // A process the bus started as a service (for the desktop's search) without a window: while
  // it has no window and the quit rule would end it (no tray item to quit it from), it gives
  // up startup's hold, and GApplication's inactivity timeout ends it once the searches stop.
  // A window, or a tray item that shows up, takes the hold again.
  bool held = false;
  sigc::connection serviceIdleCheck;
  void checkServiceIdle();
  std::vector<sigc::connection> connections;

  void startup();
  void startNotifications();
  void buildApplicationMenu();
  void rebuildMenus();
  Glib::RefPtr<Gio::Menu> menuSection(const MenuLayout::Section& section);
  void finishLaunching();
  std::shared_ptr<SceneWindow> openMainWindow(const std::optional<std::string>& token = {});
  Gtk::Window* frontWindow() const;
  std::optional<std::string> takeFreshToken();
  void windowAdded(Gtk::Window* window);
  void windowRemoved(Gtk::Window* window);
  void openLinks(const std::vector<Glib::RefPtr<Gio::File>>& files);
  std::shared_ptr<Window> handleFor(Gtk::Window* window) const;
};

void Application::Impl::startup() {
  // Closing the last window does not end the application by itself; the delegate decides.
  app->hold();
  held = true;
  if ((app->get_flags() & Gio::Application::Flags::IS_SERVICE) ==
      Gio::Application::Flags::IS_SERVICE) {
    app->set_inactivity_timeout(Application::serviceIdleTimeoutMilliseconds);
    serviceIdleCheck = Glib::signal_timeout().connect(
        [this] {
          checkServiceIdle();
          return true;
        },
        Application::serviceIdleCheckMilliseconds);
  }
  ProgramIcons::install();
  Gtk::Window::set_default_icon_name(config.applicationId);
  if (config.delegate) config.delegate->applicationWillFinishLaunching();
  if (config.body) scenes = config.body();
  for (const Scene& scene : scenes) {
    if (auto* group = std::get_if<WindowGroupScene>(&scene); group && !mainGroup) {
      mainGroup = group;
    } else if (auto* settings = std::get_if<SettingsWindowScene>(&scene);
               settings && !settingsScene) {
      settingsScene = settings;
    }
  }
  buildApplicationMenu();
  for (const Scene& scene : scenes) {
    if (auto* extra = std::get_if<MenuBarExtraScene>(&scene); extra && extra->install) {
      installedExtras.push_back(extra->install());
    }
  }
  startNotifications();
}

void Application::Impl::startNotifications() {
  // Notifications show on the desktop's notification service under our desktop entry; they
  // are "in front" while one of our windows is the active window. That is any window of this
  // process, not only those GTK counts as the application's: the tray glance never joins it.
  UserNotificationCenter& center = UserNotificationCenter::current();
  const Glib::RefPtr<Gio::DBus::Connection> bus = app->get_dbus_connection();
  auto presenter = std::make_shared<DesktopNotifications>(
      bus, DesktopNotifications::Identity{config.name, config.applicationId, config.applicationId});
  // The notification service sends the token of the user's click on a button before the
  // button's action: the window that action brings forward goes with it.
  presenter->setActivationTokenSink([](const std::string& token) {
    if (Application* a = Application::current()) a->takeActivationToken(token);
  });
  center.setPresenter(std::move(presenter));
  center.setInFront([] {
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
      if (window && window->get_visible() && window->is_active()) return true;
    }
    return false;
  });
  // Pushed payloads arrive at the running instance on its own bus name.
  notificationEntryPoint =
      std::make_unique<RemoteNotificationEntryPoint>(bus, config.applicationId, center);
}

void Application::Impl::buildApplicationMenu() {
  applicationMenu = Gio::Menu::create();
  menubar = Gio::Menu::create();

  app->add_action("about", [this] { AboutDialog::show(config.name, app->get_active_window()); });
  if (settingsScene) {
    app->add_action("preferences", [] {
      if (Application* a = Application::current()) a->openSettings();
    });
    app->set_accel_for_action("app.preferences", "<Control>comma");
  }
  app->add_action("quit", [this] {
    quitting = true;
    app->quit();
  });
  app->set_accel_for_action("app.quit", "<Control>q");

  // Menus whose titles and states follow models are rebuilt once the models' changes have
  // landed: the models announce a change before they make it.
  if (mainGroup) {
    for (ObservableObject* model : mainGroup->commandModels) {
      if (!model) continue;
      commandModelObservers.push_back(model->objectWillChange.connect([this] {
        if (menuRebuild.connected()) return;
        menuRebuild = Glib::signal_idle().connect([this] {
          rebuildMenus();
          return false;
        });
      }));
    }
  }
  rebuildMenus();

  // Desktops with a global menu bar show the menus there; main windows show them too.
  app->set_menubar(menubar);
}

void Application::Impl::rebuildMenus() {
  std::vector<CommandGroup> groups;
  if (mainGroup) {
    if (mainGroup->observedCommands) groups = mainGroup->observedCommands();
    groups.insert(groups.end(), mainGroup->commands.begin(), mainGroup->commands.end());
  }
  const MenuLayout layout = MenuLayout::make(groups);

  // The menus are replaced in place: windows and menu buttons keep the same models.
  for (const std::string& name : commandActions) {
    app->set_accels_for_action("app." + name, {});
    app->remove_action(name);
  }
  commandActions.clear();
  unavailableItems = 0;
  applicationMenu->remove_all();
  menubar->remove_all();

  auto appInfo = Gio::Menu::create();
  appInfo->append("About " + config.name, "app.about");
  applicationMenu->append_section(appInfo);
  for (const MenuLayout::Section& section : layout.afterAppInfo) {
    applicationMenu->append_section(menuSection(section));
  }
  if (settingsScene) {
    auto settings = Gio::Menu::create();
    settings->append("Settings…", "app.preferences");
    applicationMenu->append_section(settings);
  }
  auto quitSection = Gio::Menu::create();
  quitSection->append("Quit " + config.name, "app.quit");
  applicationMenu->append_section(quitSection);

  menubar->append_submenu(config.name, applicationMenu);
  for (const MenuLayout::Menu& menu : layout.menus) {
    auto model = Gio::Menu::create();
    for (const MenuLayout::Section& section : menu.sections) {
      model->append_section(menuSection(section));
    }
    menubar->append_submenu(menu.title, model);
  }
}

Glib::RefPtr<Gio::Menu> Application::Impl::menuSection(const MenuLayout::Section& section) {
  auto model = Gio::Menu::create();
  for (const MenuLayout::Entry& entry : section) {
    Glib::RefPtr<Gio::MenuItem> item;
    if (entry.isSubmenu) {
      auto submenu = Gio::Menu::create();
      for (const MenuLayout::Section& inner : entry.sections) {
        submenu->append_section(menuSection(inner));
      }
      item = Gio::MenuItem::create(entry.title, submenu);
      // GTK opens a submenu through its submenu action; a disabled one does not open.
      auto opened = Gio::SimpleAction::create_bool(entry.actionName, false);
      opened->set_enabled(entry.enabled);
      app->add_action(opened);
      commandActions.push_back(entry.actionName);
      item->set_attribute_value("submenu-action",
                                Glib::Variant<Glib::ustring>::create("app." + entry.actionName));
    } else if (!entry.actionName.empty()) {
      auto action = Gio::SimpleAction::create(entry.actionName);
      action->signal_activate().connect([run = entry.action](const Glib::VariantBase&) { run(); });
      action->set_enabled(entry.enabled);
      app->add_action(action);
      commandActions.push_back(entry.actionName);
      if (entry.accelerator)
        app->set_accel_for_action("app." + entry.actionName, *entry.accelerator);
      item = Gio::MenuItem::create(entry.title, "app." + entry.actionName);
      // The key shown next to the item is the item's own, stated on the item: looked up by
      // action name instead, GTK can keep showing the key an action of that name had before
      // the menus were made again, which is another item's once items come or go.
      // An item whose title names its key shows none beside it.
      item->set_attribute_value("accel",
                                Glib::Variant<Glib::ustring>::create(
                                    entry.acceleratorShown ? entry.accelerator.value_or("") : ""));
    } else {
      // No action behind it: the item names an action that does not exist, which GTK shows
      // disabled.
      item = Gio::MenuItem::create(entry.title,
                                   "app.unavailable-" + std::to_string(unavailableItems++));
    }
    model->append_item(item);
  }
  return model;
}

void Application::Impl::finishLaunching() {
  if (launched) return;
  launched = true;
  if (config.delegate) config.delegate->applicationDidFinishLaunching();
}

std::shared_ptr<SceneWindow> Application::Impl::openMainWindow(
    const std::optional<std::string>& token) {
  if (!mainGroup) return nullptr;
  std::unique_ptr<View> content = mainGroup->makeContent ? mainGroup->makeContent() : nullptr;
  auto window =
      std::make_shared<SceneWindow>(mainGroup->title, mainGroup->defaultSize,
                                    mainGroup->minimumSize, std::move(content), applicationMenu);
  // Main windows carry the menus in their title strip: a bar of its own would push the
  // content down, which should reach right under the title area.
  window->showMenuBar(menubar);
  // Their dark chrome stays dark whichever theme the application is given.
  window->setHoldsOwnAppearance(true);
  // A new main window opens as the last one was left: its size, and maximized when it was.
  window->rememberPlacement(DefaultsSuite::standard(), "nbMainWindow");
  mainWindows.push_back(window);
  app->add_window(*window);
  WindowActivation::bringForward(*window, token);
  return window;
}

Gtk::Window* Application::Impl::frontWindow() const {
  if (!app) return nullptr;
  const std::vector<Gtk::Window*> windows = app->get_windows();  // most recently active first
  // The window that holds the current page: a main window, or a pop-out window showing it.
  if (mainGroup && mainGroup->currentPage) {
    if (Gtk::Widget* page = mainGroup->currentPage()) {
      GtkRoot* root = gtk_widget_get_root(page->gobj());
      for (Gtk::Window* w : windows) {
        if (root && GTK_ROOT(w->gobj()) == root && w->get_visible()) return w;
      }
    }
  }
  for (Gtk::Window* w : windows) {
    for (const auto& main : mainWindows) {
      if (main.get() == w) return w;
    }
  }
  return nullptr;
}

std::optional<std::string> Application::Impl::takeFreshToken() {
  auto taken = std::exchange(activationToken, std::nullopt);
  if (!taken || std::chrono::steady_clock::now() - taken->second > kActivationTokenLifetime) {
    return std::nullopt;
  }
  return std::move(taken->first);
}

void Application::Impl::windowAdded(Gtk::Window* window) {
  // A window of a service process: from now on the last window's quit rule decides.
  if (serviceIdleCheck.connected()) {
    serviceIdleCheck.disconnect();
    if (!held) {
      held = true;
      app->hold();
    }
  }
  if (!window || dynamic_cast<SceneWindow*>(window)) return;
  auto adapter = std::make_shared<ForeignWindow>(*window);
  adapter->observeActivation();
  foreignWindows[window] = std::move(adapter);
}

void Application::Impl::checkServiceIdle() {
  if (quitting) return;
  const bool mayQuit =
      app->get_windows().empty() &&
      (!config.delegate || config.delegate->applicationShouldTerminateAfterLastWindowClosed());
  if (mayQuit && held) {
    held = false;
    app->release();
  } else if (!mayQuit && !held) {
    held = true;
    app->hold();
  }
}

void Application::Impl::windowRemoved(Gtk::Window* window) {
  // Let the window go once GTK has finished removing it.
  std::shared_ptr<SceneWindow> closing;
  for (auto it = mainWindows.begin(); it != mainWindows.end(); ++it) {
    if (it->get() == window) {
      closing = *it;
      mainWindows.erase(it);
      break;
    }
  }
  if (settingsWindow && settingsWindow.get() == window) closing = std::exchange(settingsWindow, {});
  foreignWindows.erase(window);
  if (closing) Glib::signal_idle().connect_once([closing]() mutable { closing.reset(); });

  if (quitting || !app->get_windows().empty()) return;
  const bool quit =
      !config.delegate || config.delegate->applicationShouldTerminateAfterLastWindowClosed();
  if (quit) {
    quitting = true;
    app->quit();
  }
}

void Application::Impl::openLinks(const std::vector<Glib::RefPtr<Gio::File>>& files) {
  if (!mainGroup) return;
  if (mainWindows.empty()) openMainWindow();
  finishLaunching();
  for (const auto& file : files) {
    if (!file) continue;
    if (auto url = URL::parse(file->get_uri()); url && mainGroup->onOpenURL) {
      mainGroup->onOpenURL(*url);
    }
  }
}

std::shared_ptr<Window> Application::Impl::handleFor(Gtk::Window* window) const {
  for (const auto& w : mainWindows) {
    if (w.get() == window) return w;
  }
  if (settingsWindow && settingsWindow.get() == window) return settingsWindow;
  if (auto it = foreignWindows.find(window); it != foreignWindows.end()) return it->second;
  return nullptr;
}

bool Application::displayAvailable() {
  return nonEmpty(std::getenv("DISPLAY")) || nonEmpty(std::getenv("WAYLAND_DISPLAY"));
}

Application* Application::current() {
  return gCurrent;
}

Application::Application(Configuration configuration) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(configuration);
  gCurrent = this;
}

Application::~Application() {
  impl_->commandModelObservers.clear();
  impl_->menuRebuild.disconnect();
  for (auto& c : impl_->connections) c.disconnect();
  if (gCurrent == this) gCurrent = nullptr;
}

int Application::run(int argc, char** argv) {
  Impl& impl = *impl_;
  // Every window is the application's on the desktop: the Wayland app id and the X11 class of
  // a window GTK has not added to the application (the glance, the update window) come from
  // the program name, which is the application id like the desktop entry's name.
  g_set_prgname(impl.config.applicationId.c_str());
  impl.app = BusApplication::create(impl.config.applicationId);
  for (const auto& [name, command] : impl.config.commands) {
    impl.app->add_action(name, command);
  }
  // `--NAME` of a command: run in the running instance (GApplication hands the action over the
  // session bus), or in this one once it has started.
  std::vector<char*> arguments(argv, argv + argc);
  std::optional<std::string> commandToRun;
  for (const auto& [name, command] : impl.config.commands) {
    const std::string option = "--" + name;
    auto found = std::find_if(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                              [&](char* a) { return option == a; });
    if (found == arguments.end()) continue;
    arguments.erase(found);
    commandToRun = name;
    break;
  }
  argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  argv = arguments.data();
  impl.connections.insert(
      impl.connections.end(),
      {
          impl.app->signal_startup().connect([&impl] { impl.startup(); }),
          impl.app->signal_activate().connect([this, &impl] {
            activate();
            impl.finishLaunching();
          }),
          impl.app->signal_open().connect([&impl](const Gio::Application::type_vec_files& files,
                                                  const Glib::ustring&) { impl.openLinks(files); }),
          // Once the application is gone nothing answers its notifications' buttons: they leave
          // the desktop with it, while its bus connection still stands.
          impl.app->signal_shutdown().connect([&impl] {
            UserNotificationCenter::current().withdrawAll();
            if (auto bus = impl.app->get_dbus_connection()) {
              try {
                bus->flush_sync();
              } catch (const Glib::Error&) {
                // The bus went first: the desktop takes our notifications' buttons off itself.
              }
            }
          }),
          impl.app->signal_window_added().connect([&impl](Gtk::Window* w) { impl.windowAdded(w); }),
          impl.app->signal_window_removed().connect(
              [&impl](Gtk::Window* w) { impl.windowRemoved(w); }),
      });
  if (commandToRun) {
    if (handCommandToRunningInstance(impl.config.applicationId, *commandToRun)) return 0;
    try {
      impl.app->register_application();
    } catch (const Glib::Error& e) {
      Logger(Bundle::main().bundleIdentifier(), "application").error("%s", e.what());
      return 1;
    }
    if (impl.app->is_remote()) {
      impl.app->activate_action(*commandToRun);
      // The call goes out before the process ends.
      if (auto bus = impl.app->get_dbus_connection()) bus->flush_sync();
      return 0;
    }
    // No instance ran: this one starts, and runs the command once its window is there.
    impl.connections.push_back(impl.app->signal_activate().connect(
        [&impl, name = *commandToRun] {
          Glib::signal_idle().connect_once([&impl, name] { impl.app->activate_action(name); });
        },
        true));
  }

  const int status = impl.app->run(argc, argv);
  impl.notificationEntryPoint.reset();
  UserNotificationCenter::current().setInFront({});
  UserNotificationCenter::current().setPresenter(nullptr);

  // Windows still open go now; destroying them tells GTK, which must not call back into us.
  for (auto& c : impl.connections) c.disconnect();
  impl.connections.clear();
  impl.commandModelObservers.clear();
  impl.menuRebuild.disconnect();
  auto foreign = std::move(impl.foreignWindows);
  auto settings = std::move(impl.settingsWindow);
  auto extras = std::move(impl.installedExtras);
  extras.clear();
  auto windows = std::move(impl.mainWindows);
  foreign.clear();
  settings.reset();
  windows.clear();
  return status;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::vector<std::shared_ptr<Window>> out;
  if (!impl_->app) return out;
  for (Gtk::Window* w : impl_->app->get_windows()) {
    if (auto handle = impl_->handleFor(w)) out.push_back(std::move(handle));
  }
  return out;
}

std::vector<std::shared_ptr<Window>> Application::mainWindows() const {
  std::vector<std::shared_ptr<Window>> out;
  if (!impl_->app) return out;
  for (Gtk::Window* w : impl_->app->get_windows()) {
    for (const auto& main : impl_->mainWindows) {
      if (main.get() == w) out.push_back(main);
    }
  }
  return out;
}

std::shared_ptr<Window> Application::currentMainWindow() const {
  Gtk::Window* window = impl_->frontWindow();
  return window ? impl_->handleFor(window) : nullptr;
}

std::size_t Application::activationCount() const {
  return impl_->activations;
}

void Application::activate() {
  Impl& impl = *impl_;
  if (!impl.app) return;
  ++impl.activations;
  std::optional<std::string> token = impl.takeFreshToken();
  if (Gtk::Window* window = impl.frontWindow()) {
    WindowActivation::bringForward(*window, token);
  } else {
    impl.openMainWindow(token);
  }
}

void Application::takeActivationToken(std::string token) {
  if (token.empty()) return;
  impl_->activationToken.emplace(std::move(token), std::chrono::steady_clock::now());
}

void Application::openSettings() {
  Impl& impl = *impl_;
  if (!impl.settingsScene || !impl.app) return;
  if (!impl.settingsWindow) {
    std::unique_ptr<View> content =
        impl.settingsScene->makeContent ? impl.settingsScene->makeContent() : nullptr;
    impl.settingsWindow = std::make_shared<SceneWindow>(
        impl.settingsScene->title, impl.settingsScene->minimumSize, impl.settingsScene->minimumSize,
        std::move(content), impl.applicationMenu);
    if (impl.settingsScene->keepsTitleShown) impl.settingsWindow->setKeepsTitleShown(true);
    impl.settingsWindow->closeWithKeys();
    impl.app->add_window(*impl.settingsWindow);
  }
  impl.settingsWindow->present();
}

void Application::quit() {
  if (!impl_->app) return;
  impl_->quitting = true;
  impl_->app->quit();
}

void Application::registerForRemoteNotifications() {
  std::weak_ptr<ApplicationDelegate> delegate = impl_->config.delegate;
  RemoteNotificationRegistrar::registerDevice(
      [delegate](RemoteNotificationRegistrar::Outcome outcome) {
        auto d = delegate.lock();
        if (!d) return;
        if (outcome.deviceToken) {
          d->didRegisterForRemoteNotifications(*outcome.deviceToken);
        } else {
          d->didFailToRegisterForRemoteNotifications(outcome.error);
        }
      });
}

bool Application::continueUserActivity(const UserActivity& activity) {
  return impl_->config.delegate && impl_->config.delegate->continueUserActivity(activity);
}

}  // namespace nb
