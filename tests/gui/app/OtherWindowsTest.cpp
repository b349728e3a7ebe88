// The application's windows beside its main windows, as a user meets them under a window
// manager: the permission questions are legible whatever the application does to the windows
// that become active, and so is every button of every dialog and sheet under either theme; they,
// the settings window and the assistant panel keep their own titles in the taskbar when a page
// retitles the main windows; with the tray glance or the assistant panel focused the
// application is in front for its notifications; and a screen reader finds every window's
// controls named.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/assistant/AskNBSettingsModel.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarPopoverWindow.hpp"
#include "Nimbaro/menubar/MenuBarSettingsModel.hpp"
#include "Nimbaro/service/AccountSettingsModel.hpp"
#include "Nimbaro/shell/GeneralSettingsModel.hpp"
#include "Nimbaro/shell/NBKeyboardCommands.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "Nimbaro/web/OwnerGate.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceNameSheet.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "gui/app/WindowManagerProperties.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/notify/AuthorizationPromptDialog.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "platform/speech/SpeechPermissionPromptDialog.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/MessageAlert.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/ui/Theme.hpp"
#include "platform/web/WebView.hpp"
#include "support/AccessibilityTree.hpp"
#include "support/AppMenus.hpp"
#include "support/ChildProcess.hpp"
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"
#include "support/ServiceGuiTest.hpp"
#include "support/WidgetTree.hpp"
#include "support/XScreen.hpp"

// Last: Xlib defines macros (Bool, Status) that clash with names above.
#include <gdk/x11/gdkx.h>

namespace nb {
namespace {

using test::GuiTest;

unsigned long xidOf(Gtk::Window& window) {
  auto surface = window.get_surface();
  if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) return 0;
  return GDK_SURFACE_XID(surface->gobj());
}

// A colour of a picture, 0-255 per channel.
struct Rgb {
  int r = 0, g = 0, b = 0;
  auto operator<=>(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return out << buf;
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(const Rgb& c) {
  const auto linear = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(const Rgb& a, const Rgb& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours a text is drawn in, read from a picture of the area it takes: the background is
// the colour most of the area has; the text's colour is the one standing out most from it
// among those that take more than a few pixels (the glyphs' edges blend the two).
struct TextColors {
  Rgb text;
  Rgb background;
};

std::optional<TextColors> readTextColors(const std::filesystem::path& picture, int x, int y,
                                         int width, int height) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(picture.c_str(), &error);
  if (!pixbuf) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::map<Rgb, int> counts;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int right = std::min(x + width, gdk_pixbuf_get_width(pixbuf));
  const int bottom = std::min(y + height, gdk_pixbuf_get_height(pixbuf));
  for (int row = std::max(y, 0); row < bottom; ++row) {
    for (int column = std::max(x, 0); column < right; ++column) {
      const guchar* p = pixels + row * stride + column * channels;
      ++counts[Rgb{p[0], p[1], p[2]}];
    }
  }
  g_object_unref(pixbuf);
  if (counts.empty()) return std::nullopt;
  TextColors colors;
  int most = 0;
  for (const auto& [color, n] : counts) {
    if (n > most) {
      most = n;
      colors.background = color;
    }
  }
  double best = 1;
  colors.text = colors.background;
  for (const auto& [color, n] : counts) {
    if (n < 5) continue;
    if (const double c = contrast(color, colors.background); c > best) {
      best = c;
      colors.text = color;
    }
  }
  return colors;
}

// Every test of this file runs in a process of its own (CTest runs each test alone); the
// application's shared models live for the whole process, like the application's own.
class OtherWindowsTest : public test::ServiceGuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    std::filesystem::create_directories(test::artifactsDir("app"));
  }

  // Runs Nimbaro in this process: `whileRunning` is called once its main window is shown and
  // its dashboard has loaded, and the application quits after it.
  static int runNimbaro(const std::string& id,
                        const std::function<void(Application&)>& whileRunning) {
    NimbaroApp nimbaro;
    Application application(Application::Configuration{id, "Nimbaro", nimbaro.appDelegate,
                                                       [&nimbaro] { return nimbaro.body(); }});
    Glib::signal_idle().connect_once([&] {
      const bool ready = runMainLoopUntil(
          [&] {
            const auto view = WebState::shared().webView();
            Gtk::Window* main = mainWindow(application);
            return main && main->get_mapped() && view && !view->isLoading();
          },
          std::chrono::seconds(60));
      EXPECT_TRUE(ready) << "the main window shows its dashboard";
      if (ready) whileRunning(application);
      application.quit();
    });
    char name[] = "nimbaro-test";
    char* argv[] = {name, nullptr};
    return application.run(1, argv);
  }

  // The main window, while it is the only scene window open.
  static Gtk::Window* mainWindow(Application& application) {
    for (const auto& w : application.windows()) {
      if (auto* scene = dynamic_cast<SceneWindow*>(w.get())) return scene;
    }
    return nullptr;
  }

  static Gtk::Window* settingsWindow(Application& application) {
    for (const auto& w : application.windows()) {
      if (w->title() == "Settings") return dynamic_cast<Gtk::Window*>(w.get());
    }
    return nullptr;
  }

  // Waits for the window to be shown and to have the window manager's focus.
  static bool waitUntilActive(Gtk::Window& window) {
    return runMainLoopUntil([&] { return window.get_mapped() && window.is_active(); }) &&
           runMainLoopUntil(
               test::wm::throttled([&] { return test::wm::activeWindow() == xidOf(window); }));
  }
};

// Each question is drawn after the application has styled it as a window that became active;
// the text of its message and of its detail must stand out from what is behind it.
TEST_F(OtherWindowsTest, ThePermissionQuestionsAreLegible) {
  struct Question {
    const char* name;
    std::function<void(std::function<void(bool)>)> ask;
  };
  const Question questions[] = {
      {"notifications",
       [](std::function<void(bool)> answer) {
         // Closing the question unanswered counts as no here: each case answers it.
         AuthorizationPromptDialog::prompt("Nimbaro")(
             0, [answer = std::move(answer)](std::optional<bool> a) { answer(a.value_or(false)); });
       }},
      {"speech",
       [](std::function<void(bool)> answer) {
         SpeechPermissionPromptDialog::prompt("Nimbaro")(SpeechPermissions::Kind::speechRecognition,
                                                         std::move(answer));
       }},
      {"microphone",
       [](std::function<void(bool)> answer) {
         SpeechPermissionPromptDialog::prompt("Nimbaro")(SpeechPermissions::Kind::microphone,
                                                         std::move(answer));
       }},
  };
  int asked = 0;
  const int status = runNimbaro("app.nimbaro.test.questions", [&](Application&) {
    for (const Question& q : questions) {
      SCOPED_TRACE(q.name);
      std::optional<bool> answer;
      q.ask([&](bool granted) { answer = granted; });
      Gtk::MessageDialog* dialog = nullptr;
      ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = test::openDialog()) != nullptr; }));
      ASSERT_TRUE(waitUntilActive(*dialog));
      drainMainLoop();
      const std::filesystem::path picture =
          test::artifactsDir("app") / (std::string("question-") + q.name + ".png");
      ASSERT_TRUE(test::saveScreenshot(*dialog, picture));

      const auto labels = test::findAll<Gtk::Label>(*dialog->get_message_area());
      int texts = 0;
      for (Gtk::Label* label : labels) {
        if (!label->is_drawable() || label->get_text().empty()) continue;
        SCOPED_TRACE(label->get_text().raw());
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(label->gobj()), GTK_WIDGET(dialog->gobj()),
                                              &bounds));
        const auto colors = readTextColors(
            picture, static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
            static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
        ASSERT_TRUE(colors);
        EXPECT_GE(contrast(colors->text, colors->background), 4.5)
            << colors->text << " on " << colors->background;
        ++texts;
      }
      EXPECT_EQ(texts, 2) << "the message and its detail";
      dialog->response(Gtk::ResponseType::ACCEPT);
      ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
      EXPECT_EQ(answer, true);
      ++asked;
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(asked, 3);
}

// The labels of the drawn buttons of `window`, as its picture `picture` shows them: each must
// stand out from its button by at least 4.5:1 (the WCAG's threshold for normal text), also on a
// button that is insensitive. Gives how many labels were read.
int expectLegibleButtons(Gtk::Window& window, const std::filesystem::path& picture) {
  int read = 0;
  for (Gtk::Button* button : test::findAll<Gtk::Button>(window)) {
    if (!button->is_drawable()) continue;
    for (Gtk::Label* label : test::findAll<Gtk::Label>(*button)) {
      if (!label->is_drawable() || label->get_text().empty()) continue;
      SCOPED_TRACE(label->get_text().raw() + (button->get_sensitive() ? "" : " (insensitive)"));
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(GTK_WIDGET(label->gobj()), GTK_WIDGET(window.gobj()),
                                     &bounds)) {
        ADD_FAILURE() << "not placed in its window";
        continue;
      }
      const auto colors = readTextColors(
          picture, static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
          static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
      if (!colors) {
        ADD_FAILURE() << "no picture of it";
        continue;
      }
      EXPECT_GE(contrast(colors->text, colors->background), 4.5)
          << colors->text << " on " << colors->background << " in " << picture.filename();
      ++read;
    }
  }
  return read;
}

// The action of the menu item titled `title` somewhere in `menu`, as "app.name".
std::optional<std::string> actionTitled(const Glib::RefPtr<Gio::MenuModel>& menu,
                                        const std::string& title) {
  if (!menu) return std::nullopt;
  for (int i = 0; i < menu->get_n_items(); ++i) {
    if (test::stringAttribute(menu, i, Gio::MenuModel::Attribute::LABEL) == title) {
      const std::string action = test::stringAttribute(menu, i, Gio::MenuModel::Attribute::ACTION);
      if (!action.empty()) return action;
    }
    for (const auto& link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU}) {
      if (auto inner = actionTitled(menu->get_item_link(i, link), title)) return inner;
    }
  }
  return std::nullopt;
}

// Every dialog and sheet the application shows, opened as the user opens it, under the light
// and the dark theme of the General pane: the sheets stand in the main window, whose dark look
// is its own; the dialogs follow the theme.
TEST_F(OtherWindowsTest, EveryButtonOfEveryDialogAndSheetIsLegibleUnderBothThemes) {
  AskNBPanelController::setDefaultPanelMaker(AskNBPanelWindow::maker());
  const int status = runNimbaro("app.nimbaro.test.buttons", [&](Application& application) {
    Gtk::Window* main = mainWindow(application);
    ASSERT_TRUE(main);
    WorkspaceController& controller = WorkspaceController::shared();
    const auto tab = controller.activeTab();
    ASSERT_TRUE(tab);
    // What the Tabs menu's "Open Ticker by Symbol…" runs.
    const NBKeyboardCommands commands(OwnerGate::shared(), SettingsStore::shared());
    for (const auto& [themeName, appearance] : {std::pair{"light", Theme::Appearance::light},
                                                std::pair{"dark", Theme::Appearance::dark}}) {
      SCOPED_TRACE(themeName);
      Theme::setApplicationAppearance(appearance);
      drainMainLoop();
      const auto pictureOf = [&, themeName = std::string(themeName)](const std::string& what) {
        return test::artifactsDir("app") / ("buttons-" + themeName + "-" + what + ".png");
      };

      // The sheets, each with its primary button disabled (an empty field) and enabled.
      const std::vector<std::pair<std::string, std::function<void()>>> sheets{
          {"save-sheet", [&] { controller.saveSheetVisible = true; }},
          {"rename-workspace-sheet",
           [&] { controller.renamingWorkspaceId = std::string("wks_default"); }},
          {"rename-tab-sheet", [&] { controller.renamingTabId = tab->id; }},
      };
      for (const auto& [name, open] : sheets) {
        SCOPED_TRACE(name);
        open();
        WorkspaceNameSheet* sheet = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] {
          const auto found = test::findAll<WorkspaceNameSheet>(*main);
          sheet = found.empty() ? nullptr : found.front();
          return sheet && sheet->get_mapped() && sheet->cancelButton().get_width() > 0;
        }));
        for (const char* text : {"", "Earnings Week"}) {
          sheet->field().set_text(text);
          drainMainLoop();
          EXPECT_EQ(sheet->primaryButton().get_sensitive(), *text != '\0');
          const auto picture = pictureOf(name + (*text ? "" : "-empty"));
          ASSERT_TRUE(test::saveScreenshot(*main, picture));
          EXPECT_EQ(expectLegibleButtons(*main, picture) >= (sheet->resetButton() ? 3 : 2), true)
              << "Cancel and the primary button (and Reset) were read";
        }
        sheet->pressEscape();
        ASSERT_TRUE(
            runMainLoopUntil([&] { return test::findAll<WorkspaceNameSheet>(*main).empty(); }));
      }

      // The dialogs.
      // `least`: how many labelled buttons the dialog shows at least.
      const auto checkDialog = [&](const std::string& name, Gtk::Window& dialog, int least) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(waitUntilActive(dialog));
        drainMainLoop();
        const auto picture = pictureOf(name);
        ASSERT_TRUE(test::saveScreenshot(dialog, picture));
        EXPECT_GE(expectLegibleButtons(dialog, picture), least);
      };
      const auto shownMessageDialog = [&] {
        Gtk::MessageDialog* dialog = nullptr;
        EXPECT_TRUE(runMainLoopUntil([&] { return (dialog = test::openDialog()) != nullptr; }));
        return dialog;
      };
      const auto gone = [&] {
        EXPECT_TRUE(runMainLoopUntil([&] { return test::openDialog() == nullptr; }));
      };

      commands.openTickerBySymbol();
      if (auto* dialog = shownMessageDialog()) {
        checkDialog("open-ticker", *dialog, 2);
        dialog->response(1);  // "Cancel"
        gone();
      }
      std::optional<bool> answer;
      AuthorizationPromptDialog::prompt("Nimbaro")(
          0, [&](std::optional<bool> a) { answer = a.value_or(false); });
      if (auto* dialog = shownMessageDialog()) {
        checkDialog("notifications-question", *dialog, 2);
        dialog->response(Gtk::ResponseType::REJECT);
        gone();
      }
      MessageAlert::show("The report could not be saved", "The service did not answer.", {});
      if (auto* dialog = shownMessageDialog()) {
        checkDialog("message-alert", *dialog, 1);
        dialog->response(Gtk::ResponseType::OK);
        gone();
      }
      // The dictation error, over the assistant panel.
      (void)spawn(AskNBPanelController::shared().show());
      ASSERT_TRUE(
          runMainLoopUntil([] { return AskNBPanelController::shared().hasVisiblePanel(); }));
      auto* panel = dynamic_cast<AskNBPanelWindow*>(AskNBPanelController::shared().panel());
      ASSERT_TRUE(panel);
      ASSERT_TRUE(waitUntilActive(panel->window()));
      panel->view().dictation().error = std::string("The microphone could not be opened.");
      if (auto* dialog = shownMessageDialog()) {
        checkDialog("dictation-error", *dialog, 1);
        dialog->response(Gtk::ResponseType::OK);
        gone();
      }
      AskNBPanelController::shared().hide();

      // The update check's window, through the application menu's item: its answer's default
      // button.
      const auto action = actionTitled(test::gtkApplication()->get_menubar(),
                                       std::string(NimbaroApp::checkForUpdatesTitle));
      ASSERT_TRUE(action);
      test::gtkApplication()->activate_action(action->substr(action->find('.') + 1));
      Gtk::Window* updates = nullptr;
      ASSERT_TRUE(runMainLoopUntil(
          [&] {
            for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
              if (!w->get_visible() || w->get_title() != "Software Update") continue;
              // The check's answer, with its default button (not the check's Cancel).
              for (Gtk::Button* b : test::findAll<Gtk::Button>(*w)) {
                if (b->is_drawable() && b->has_css_class("suggested-action")) updates = w;
              }
            }
            return updates != nullptr;
          },
          std::chrono::seconds(30)));
      checkDialog("software-update", *updates, 1);
      updates->close();
      ASSERT_TRUE(runMainLoopUntil([&] { return !updates->get_visible(); }));

      test::gtkApplication()->activate_action("about");
      Gtk::AboutDialog* about = nullptr;
      ASSERT_TRUE(runMainLoopUntil([&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          if (auto* a = dynamic_cast<Gtk::AboutDialog*>(w); a && a->get_visible()) about = a;
        }
        return about != nullptr;
      }));
      // Its only buttons may be the window's own, which carry symbols.
      checkDialog("about", *about, 0);
      about->close();
      ASSERT_TRUE(runMainLoopUntil([&] { return !about->get_visible(); }));
    }
  });
  EXPECT_EQ(status, 0);
}

// Only the main windows follow the page: the taskbar keeps naming the other windows by what
// they are.
TEST_F(OtherWindowsTest, ADeepLinkRetitlesTheMainWindowsAlone) {
  AskNBPanelController::setDefaultPanelMaker(AskNBPanelWindow::maker());
  std::map<std::string, std::optional<std::string>> before, after;
  std::optional<std::string> mainTitle;
  const int status = runNimbaro("app.nimbaro.test.titles", [&](Application& application) {
    Gtk::Window* main = mainWindow(application);
    ASSERT_TRUE(main);

    // A question, the settings window and the assistant panel, each shown in turn; the panel
    // last, as it goes away when it loses the focus.
    std::optional<bool> answered;
    AuthorizationPromptDialog::prompt("Nimbaro")(
        0, [&](std::optional<bool> granted) { answered = granted.value_or(false); });
    Gtk::MessageDialog* question = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (question = test::openDialog()) != nullptr; }));
    ASSERT_TRUE(waitUntilActive(*question));
    application.openSettings();
    Gtk::Window* settings = settingsWindow(application);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntilActive(*settings));
    (void)spawn(AskNBPanelController::shared().show());
    ASSERT_TRUE(runMainLoopUntil([] { return AskNBPanelController::shared().hasVisiblePanel(); }));
    auto* panel = dynamic_cast<AskNBPanelWindow*>(AskNBPanelController::shared().panel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntilActive(panel->window()));

    const std::map<std::string, Gtk::Window*> others{
        {"question", question}, {"settings", settings}, {"panel", &panel->window()}};
    for (const auto& [name, window] : others) before[name] = test::wm::name(xidOf(*window));

    auto link = URL::parse("nimbaro://stock-detail?ticker=nvda");
    ASSERT_TRUE(link);
    NimbaroApp::handleOpenURL(*link);
    // The page is "NVDA — Nimbaro Fixture | Signals".
    EXPECT_TRUE(
        runMainLoopUntil([&] { return main->get_title() == "NVDA"; }, std::chrono::seconds(60)))
        << main->get_title();
    EXPECT_TRUE(runMainLoopUntil(test::wm::throttled([&] {
      return (mainTitle = test::wm::name(xidOf(*main))) == "NVDA";
    }))) << ::testing::PrintToString(mainTitle);
    drainMainLoop();
    for (const auto& [name, window] : others) {
      // The link brings the main window to the front, and the panel goes when it loses the
      // focus: its title was read while the page loaded behind it.
      if (name == "panel") {
        after[name] = before[name];
        continue;
      }
      EXPECT_TRUE(window->get_visible()) << name << " still shown, so the title rule reached it";
      after[name] = test::wm::name(xidOf(*window));
    }
    question->response(Gtk::ResponseType::REJECT);
    EXPECT_TRUE(runMainLoopUntil([&] { return answered.has_value(); })) << "the question answered";
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mainTitle, "NVDA");
  EXPECT_EQ(before.at("settings"), "Settings");
  EXPECT_EQ(before.at("panel"), "Ask NB");
  EXPECT_EQ(after, before);
}

// Asked how to show a notification, which the centre does only while the application is in
// front; shows nothing.
class InFrontDelegate final : public UserNotificationCenterDelegate {
 public:
  void willPresent(UserNotificationCenter&, const UserNotification& notification,
                   std::function<void(unsigned)> completionHandler) override {
    asked.push_back(notification.request.identifier);
    completionHandler(none);
  }
  std::vector<std::string> asked;
};

TEST_F(OtherWindowsTest, WithTheGlanceOrTheAssistantPanelFocusedTheApplicationIsInFront) {
  DefaultsSuite::standard()->set(std::string(UserNotificationCenter::authorizationKey),
                                 std::string("authorized"));
  AskNBPanelController::setDefaultPanelMaker(AskNBPanelWindow::maker());
  // Another application's window, to click into.
  test::ChildProcess::Options xmessage;
  xmessage.arguments = {"-title", "nb-elsewhere", "-geometry", "320x160+40+700",
                        "Another application"};
  test::ChildProcess other("/usr/bin/xmessage", xmessage);
  auto delegate = std::make_shared<InFrontDelegate>();
  const auto deliver = [](const std::string& id) {
    UserNotificationCenter::current().deliver(
        UserNotificationRequest{id, UserNotificationContent{"NVDA", "A signal", "", {}}});
  };
  const int status = runNimbaro("app.nimbaro.test.infront", [&](Application&) {
    UserNotificationCenter::current().setDelegate(delegate);

    MenuBarPopoverWindow::toggle(1800, 12);  // a click on the tray item
    ASSERT_TRUE(MenuBarPopoverWindow::shared());
    ASSERT_TRUE(waitUntilActive(MenuBarPopoverWindow::shared()->window()));
    deliver("with-the-glance");

    // A click into the other application's window: it takes the focus, the glance goes.
    std::optional<unsigned long> elsewhere;
    ASSERT_TRUE(runMainLoopUntil(test::wm::throttled([&] {
      for (unsigned long id : test::wm::clientList()) {
        if (test::wm::name(id, "WM_NAME") == "nb-elsewhere") elsewhere = id;
      }
      return elsewhere.has_value();
    })));
    test::xdotool("mousemove --window " + std::to_string(*elsewhere) + " 160 30 click 1");
    ASSERT_TRUE(runMainLoopUntil([&] { return !MenuBarPopoverWindow::shared()->isVisible(); }));
    ASSERT_TRUE(runMainLoopUntil(
        test::wm::throttled([&] { return test::wm::activeWindow() == elsewhere; })));
    deliver("elsewhere");

    (void)spawn(AskNBPanelController::shared().show());
    ASSERT_TRUE(runMainLoopUntil([] { return AskNBPanelController::shared().hasVisiblePanel(); }));
    auto* panel = dynamic_cast<AskNBPanelWindow*>(AskNBPanelController::shared().panel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntilActive(panel->window()));
    deliver("with-the-panel");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(delegate->asked, (std::vector<std::string>{"with-the-glance", "with-the-panel"}));
}

// Reads the tree and expects nothing a person would miss in it; none when it could not be read.
std::optional<test::AccessibilityTree> readNamedTree(const std::string& what) {
  auto tree = test::AccessibilityTree::read();
  EXPECT_TRUE(tree) << what;
  if (tree) EXPECT_TRUE(tree->problems.empty()) << what << ":\n" << tree->problemText();
  return tree;
}

// The main window with and without its sidebar, with two tabs and in the split view, the
// settings window with every pane, and the dialogs and sheets, as a screen reader reads them:
// every control has a name a person would say, the tabs say which is selected, and the dialogs
// carry their titles.
TEST_F(OtherWindowsTest, EveryWindowDialogAndSheetIsAccessibleByName) {
  const int status = runNimbaro("app.nimbaro.test.accessible", [&](Application& application) {
    Gtk::Window* main = mainWindow(application);
    ASSERT_TRUE(main);
    WorkspaceController& controller = WorkspaceController::shared();
    SettingsStore& settings = SettingsStore::shared();
    const auto firstTab = controller.activeTab();
    ASSERT_TRUE(firstTab);

    settings.tabBarStyle = SettingsStore::TabBarStyle::topBar;
    drainMainLoop();
    if (auto tree = readNamedTree("the main window without its sidebar")) {
      EXPECT_FALSE(tree->find("push button", "Show Sidebar").empty());
      EXPECT_FALSE(tree->find("push button", "New Tab").empty());
      EXPECT_FALSE(tree->find("push button", "Close tab " + firstTab->title).empty());
      const auto tabs = tree->find("page tab", firstTab->title);
      ASSERT_EQ(tabs.size(), 1u);
      EXPECT_TRUE(tabs.front()->has("selected"));
    }

    const std::string second = controller.openNewTab(WorkspaceStore::defaultURL(), "Second");
    settings.tabBarStyle = SettingsStore::TabBarStyle::both;
    ASSERT_TRUE(runMainLoopUntil([&] { return controller.activeTab()->id == second; }));
    drainMainLoop();
    if (auto tree = readNamedTree("the main window with its sidebar and two tabs")) {
      EXPECT_FALSE(tree->find("push button", "Hide Sidebar").empty());
      // Each tab in the top bar and in the sidebar; the new one is selected in both.
      std::size_t tabs = 0, selected = 0;
      for (const auto& e : tree->elements) {
        if (e.role != "page tab" || e.path.find("Settings") != std::string::npos) continue;
        ++tabs;
        selected += e.has("selected") ? 1 : 0;
      }
      EXPECT_EQ(tabs, 4u);
      EXPECT_EQ(selected, 2u);
    }

    controller.openSplit(firstTab->id);
    ASSERT_TRUE(runMainLoopUntil([&] { return controller.splitTabId.get().has_value(); }));
    drainMainLoop();
    (void)readNamedTree("the split view");
    settings.tabBarStyle = SettingsStore::TabBarStyle::topBar;

    application.openSettings();
    Gtk::Window* settingsShown = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
      settingsShown = settingsWindow(application);
      return settingsShown && settingsShown->get_mapped();
    }));
    if (auto tree = readNamedTree("the settings window")) {
      for (const char* pane :
           {"General", "Tray", "Notifications", "Ask NB", "Updates", "Account", "About"}) {
        EXPECT_EQ(tree->find("page tab", pane).size(), 1u) << pane;
      }
      std::size_t switches = 0;
      for (const auto& e : tree->elements) switches += e.role == "check box" ? 1 : 0;
      EXPECT_GE(switches, 13u);
      for (const std::string name :
           {std::string(AskNBSettingsModel::launcherTitle), std::string("Check for Updates Now"),
            std::string(AccountSettingsModel::openProfileTitle)}) {
        EXPECT_EQ(tree->find("push button", name).size(), 1u) << name;
      }
      for (const char* name :
           {GeneralSettingsModel::defaultTabTitle, MenuBarSettingsModel::intervalTitle}) {
        EXPECT_EQ(tree->find("combo box", name).size(), 1u) << name;
        EXPECT_EQ(tree->find("push button", name).size(), 1u) << "its button: " << name;
      }
    }
    settingsShown->close();
    // The window goes away when it closes: asked again, not through the pointer.
    ASSERT_TRUE(runMainLoopUntil([&] {
      Gtk::Window* shown = settingsWindow(application);
      return !shown || !shown->get_visible();
    }));

    // The dialogs, each read while it is open.
    const auto shownMessageDialog = [&] {
      Gtk::MessageDialog* dialog = nullptr;
      EXPECT_TRUE(runMainLoopUntil([&] { return (dialog = test::openDialog()) != nullptr; }));
      if (dialog) EXPECT_TRUE(waitUntilActive(*dialog));
      return dialog;
    };
    const NBKeyboardCommands commands(OwnerGate::shared(), SettingsStore::shared());
    commands.openTickerBySymbol();
    if (auto* dialog = shownMessageDialog()) {
      if (auto tree = readNamedTree("the Open Ticker dialog")) {
        EXPECT_FALSE(tree->find("push button", "Cancel").empty());
      }
      dialog->response(1);  // "Cancel"
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return test::openDialog() == nullptr; }));
    AuthorizationPromptDialog::prompt("Nimbaro")(0, [](std::optional<bool>) {});
    if (auto* dialog = shownMessageDialog()) {
      if (auto tree = readNamedTree("the notifications question")) {
        EXPECT_EQ(tree->find("push button", "Allow").size(), 1u) << "read once";
        EXPECT_EQ(tree->find("push button", "Don't Allow").size(), 1u);
      }
      dialog->response(Gtk::ResponseType::REJECT);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return test::openDialog() == nullptr; }));

    // The sheets in the main window.
    const std::vector<std::pair<std::string, std::function<void()>>> sheets{
        {"the save sheet", [&] { controller.saveSheetVisible = true; }},
        {"the rename-tab sheet", [&] { controller.renamingTabId = second; }},
    };
    for (const auto& [name, open] : sheets) {
      open();
      WorkspaceNameSheet* sheet = nullptr;
      ASSERT_TRUE(runMainLoopUntil([&] {
        const auto found = test::findAll<WorkspaceNameSheet>(*main);
        sheet = found.empty() ? nullptr : found.front();
        return sheet && sheet->get_mapped();
      }));
      (void)readNamedTree(name);
      sheet->pressEscape();
      ASSERT_TRUE(
          runMainLoopUntil([&] { return test::findAll<WorkspaceNameSheet>(*main).empty(); }));
    }
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace nb
