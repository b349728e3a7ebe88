// The application object in this process: launch callbacks, the application menu, the quit
// rule when the last window closes, activation without a window and the settings window.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Window.hpp"
#include "support/GuiTest.hpp"

namespace nb {
namespace {

using test::GuiTest;

class LabelView final : public View {
 public:
  explicit LabelView(const std::string& text) : label_(text) {}
  Gtk::Widget& widget() override { return label_; }

 private:
  Gtk::Label label_;
};

class RecordingDelegate final : public ApplicationDelegate {
 public:
  void applicationWillFinishLaunching() override { calls.push_back("willFinish"); }
  void applicationDidFinishLaunching() override { calls.push_back("didFinish"); }
  bool applicationShouldTerminateAfterLastWindowClosed() override {
    calls.push_back("shouldTerminate");
    return quitsAfterLastWindow;
  }
  bool quitsAfterLastWindow = true;
  std::vector<std::string> calls;
};

class ApplicationTest : public GuiTest {
 protected:
  // Runs an application with a main window group and a settings window; `script` runs once
  // the first main window is up. Returns run()'s status.
  int runApplication(const std::string& id, std::function<void(Application&)> script) {
    Application::Configuration configuration;
    configuration.applicationId = id;
    configuration.name = "Probe";
    configuration.delegate = delegate;
    configuration.body = [this] {
      WindowGroupScene group;
      group.title = "Probe";
      group.defaultSize = {800, 600};
      group.minimumSize = {640, 480};
      group.makeContent = [this] {
        ++mainContents;
        return std::make_unique<LabelView>("main");
      };
      group.commands = {CommandGroup{CommandGroup::Placement::afterAppInfo,
                                     {CommandItem{"Check Something…", {}, std::nullopt}}}};
      SettingsWindowScene settings{
          "Settings", {520, 360}, [] { return std::make_unique<LabelView>("settings"); }};
      return std::vector<Scene>{group, MenuBarExtraScene{}, settings};
    };
    Application app(std::move(configuration));
    Glib::signal_idle().connect_once([&app, script] { script(app); });
    char name[] = "nimbaro-test";
    char* argv[] = {name, nullptr};
    return app.run(1, argv);
  }

  // Runs `then` once `pred` holds, checking from the main loop.
  static void when(std::function<bool()> pred, std::function<void()> then) {
    Glib::signal_timeout().connect(
        [pred, then] {
          if (!pred()) return true;
          then();
          return false;
        },
        20);
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  int mainContents = 0;
};

std::vector<std::string> menuLabels(const Glib::RefPtr<Gio::MenuModel>& menu) {
  std::vector<std::string> out;
  for (int i = 0; i < menu->get_n_items(); ++i) {
    if (auto section = menu->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
      for (auto& label : menuLabels(section)) out.push_back(label);
      continue;
    }
    Glib::VariantBase label =
        menu->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
    out.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
  }
  return out;
}

TEST_F(ApplicationTest, QuitsWhenTheLastWindowClosesAndTheDelegateAgrees) {
  std::vector<std::string> labels;
  std::vector<std::string> actions;
  const int status = runApplication("app.nimbaro.test.quits", [&](Application& app) {
    auto gtkApp = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    auto menubar = gtkApp->get_menubar();
    labels = menuLabels(menubar->get_item_link(0, Gio::MenuModel::Link::SUBMENU));
    for (const auto& name : gtkApp->list_actions()) actions.push_back(name);
    ASSERT_EQ(app.windows().size(), 1u);
    gtkApp->get_windows().front()->close();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"willFinish", "didFinish", "shouldTerminate"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"About Probe", "Check Something…", "Settings…",
                                              "Quit Probe"}));
  // An item without an action names no action, so it is shown disabled.
  for (const auto& a : actions) EXPECT_EQ(a.find("unavailable"), std::string::npos) << a;
}

TEST_F(ApplicationTest, KeepsRunningWithoutWindowsWhenTheDelegateSaysSo) {
  delegate->quitsAfterLastWindow = false;
  std::size_t windowsAfterClose = 99;
  const int status = runApplication("app.nimbaro.test.stays", [&](Application& app) {
    auto gtkApp = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    gtkApp->get_windows().front()->close();
    when([gtkApp] { return gtkApp->get_windows().empty(); },
         [&, gtkApp] {
           windowsAfterClose = app.windows().size();
           app.activate();  // no window left: a new main window opens
           when([gtkApp] { return !gtkApp->get_windows().empty(); }, [&app] { app.quit(); });
         });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(windowsAfterClose, 0u);
  EXPECT_EQ(mainContents, 2);
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"willFinish", "didFinish", "shouldTerminate"}));
}

// Whether `widget` or one of its descendants draws the label "Settings". A function of its own:
// the checks run later, from the main loop, after the test's own locals are gone.
bool drawsSettingsTitle(Gtk::Widget& widget) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
      label && label->get_text() == "Settings" && label->is_drawable()) {
    return true;
  }
  for (Gtk::Widget* c = widget.get_first_child(); c; c = c->get_next_sibling()) {
    if (drawsSettingsTitle(*c)) return true;
  }
  return false;
}

TEST_F(ApplicationTest, OpensOneSettingsWindowAtItsMinimumSize) {
  std::size_t windows = 0;
  bool titleShown = false;
  int width = 0;
  int height = 0;
  runApplication("app.nimbaro.test.settings", [&](Application& app) {
    app.openSettings();
    app.openSettings();  // brings the same window to the front
    auto gtkApp = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    Gtk::Window* settings = nullptr;
    for (Gtk::Window* w : gtkApp->get_windows()) {
      if (w->get_title() == "Settings") settings = w;
    }
    ASSERT_TRUE(settings);
    when([settings] { return settings->get_width() > 0; },
         [&, settings] {
           windows = app.windows().size();
           width = settings->get_width();
           height = settings->get_height();
           // The application's chrome hides window titles; the settings window keeps its own
           // drawn in its title strip.
           for (const auto& w : app.windows()) {
             if (w->title() != "Settings") continue;
             WindowChrome chrome = w->chrome();
             chrome.titleHidden = true;
             w->applyChrome(chrome);
           }
           const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
           when(
               [&, settings, deadline] {
                 titleShown = drawsSettingsTitle(*settings);
                 return titleShown || std::chrono::steady_clock::now() > deadline;
               },
               [&] { app.quit(); });
         });
  });
  EXPECT_TRUE(titleShown);
  EXPECT_EQ(windows, 2u);
  EXPECT_GE(width, 520);
  EXPECT_GE(height, 360);
}

}  // namespace
}  // namespace nb
