// Nimbaro used with the keyboard alone, as a user without a pointer uses it under the window
// manager: every key goes through the X server (xdotool) to the window that has the focus.
// The tabs are switched, moved, renamed and closed, the sidebar's rows and the split view are
// reached, every settings pane's first control takes the focus, the assistant is asked and
// answers, and a dialog is answered with Enter.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "Nimbaro/web/ContentView.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceNameSheet.hpp"
#include "Nimbaro/web/WorkspaceSidebar.hpp"
#include "Nimbaro/web/WorkspaceTopBar.hpp"
#include "Nimbaro/web/views/TabItemView.hpp"
#include "Nimbaro/web/views/TabWebViewHost.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/web/WebView.hpp"
#include "support/LocalService.hpp"
#include "support/ServiceGuiTest.hpp"
#include "support/WidgetTree.hpp"
#include "support/XScreen.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using Style = SettingsStore::TabBarStyle;
using test::GuiTest;

// Every test of this file runs in a process of its own (CTest runs each test alone); the
// application's shared models live for the whole process, like the application's own.
class KeyboardWalkTest : public test::ServiceGuiTest {
 protected:
  // The service takes the tokens its dashboard pages hand over: the user is signed in there.
  static void SetUpTestSuite() {
    service_ = std::make_unique<test::LocalService>(
        test::LocalService::Options{.extraArguments = {"--accept-page-tokens"}});
    Bundle::main().overrideServiceBaseURL(service_->baseURL());
  }

  // Runs Nimbaro in this process: `walk` runs once its main window shows its dashboard and has
  // the keyboard; the application quits after it.
  int runNimbaro(const std::string& id, const std::function<void()>& walk) {
    NimbaroApp nimbaro;
    Application application(Application::Configuration{id, "Nimbaro", nimbaro.appDelegate,
                                                       [&nimbaro] { return nimbaro.body(); }});
    application_ = &application;
    Glib::signal_idle().connect_once([&] {
      const bool ready = runMainLoopUntil(
          [&] {
            const auto view = WebState::shared().webView();
            return mainWindow() && mainWindow()->get_mapped() && view && !view->isLoading();
          },
          60s);
      EXPECT_TRUE(ready) << "the main window shows its dashboard";
      if (ready) {
        test::focusWindow(*mainWindow());
        EXPECT_TRUE(runMainLoopUntil([&] { return test::hasKeyboardFocus(*mainWindow()); }));
        walk();
      }
      if (AskNBPanelController::shared().hasVisiblePanel()) AskNBPanelController::shared().hide();
      drainMainLoop();
      application.quit();
    });
    char name[] = "nimbaro-keyboard-test";
    char* argv[] = {name, nullptr};
    const int status = application.run(1, argv);
    application_ = nullptr;
    return status;
  }

  SceneWindow* mainWindow() const {
    for (const auto& w : application_->windows()) {
      if (auto* scene = dynamic_cast<SceneWindow*>(w.get()); scene && w->title() != "Settings") {
        return scene;
      }
    }
    return nullptr;
  }
  Gtk::Window* settingsWindow() const {
    for (const auto& w : application_->windows()) {
      if (w->title() == "Settings" && w->isVisible()) return dynamic_cast<Gtk::Window*>(w.get());
    }
    return nullptr;
  }
  ContentView& content() const { return *dynamic_cast<ContentView*>(mainWindow()->content()); }

  // Presses keys (xdotool's names, "ctrl+Page_Down") in the window that has the focus, then
  // lets the application do what they ask: the keys are read and what they changed is laid
  // out and drawn once the main window's frame clock has ticked.
  void press(const std::string& keys) {
    test::xdotool("key --clearmodifiers " + keys);
    settleMainWindow();
  }
  void type(const std::string& text) {
    test::xdotool("type --delay 20 -- '" + text + "'");
    settleMainWindow();
  }
  // The main window stays while the keys open and close the others (the settings window, a
  // dialog), so its clock is the one waited on.
  void settleMainWindow() {
    SceneWindow* main = mainWindow();
    ASSERT_TRUE(main) << "the main window is shown";
    EXPECT_TRUE(settle(*main)) << "the main window drew no frame after the keys";
  }

  // The focused widget of a window, and the tab whose item holds it.
  static Gtk::Widget* focusIn(Gtk::Window& window) { return window.get_focus(); }
  std::optional<std::string> focusedTabId() const {
    for (Gtk::Widget* w = mainWindow()->get_focus(); w; w = w->get_parent()) {
      if (auto* item = dynamic_cast<views::TabItemView*>(w)) return item->tab().id;
    }
    return std::nullopt;
  }
  // Where the focus is, for a failure's message: the focused widget's type and its parents'.
  std::string focusPath() const {
    std::string path;
    for (Gtk::Widget* w = mainWindow()->get_focus(); w; w = w->get_parent()) {
      path += std::string(G_OBJECT_TYPE_NAME(w->gobj())) + " < ";
    }
    return path.empty() ? "nothing" : path;
  }
  bool focusIsInside(const Gtk::Widget& area) const {
    Gtk::Widget* focus = mainWindow()->get_focus();
    return focus && (focus == &area || focus->is_ancestor(const_cast<Gtk::Widget&>(area)));
  }
  static std::vector<std::string> tabIds() {
    std::vector<std::string> ids;
    for (const auto& tab : WorkspaceController::shared().activeWorkspace().tabs) {
      ids.push_back(tab.id);
    }
    return ids;
  }
  static std::string activeTabId() {
    return WorkspaceController::shared().activeWorkspace().activeTabId.value_or("(none)");
  }
  static std::string titleOf(const std::string& id) {
    for (const auto& tab : WorkspaceController::shared().activeWorkspace().tabs) {
      if (tab.id == id) return tab.title;
    }
    return "(no such tab)";
  }

  // Opens the focused tab's menu with `keys` and chooses the item titled `title` with the
  // arrow keys and Return, as a user reads down the menu.
  void chooseFromTabMenu(const std::string& keys, const std::string& title) {
    const std::optional<std::string> tab = focusedTabId();
    ASSERT_TRUE(tab) << "a tab has the focus";
    press(keys);
    Gtk::PopoverMenu* menu = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
      for (auto* m : test::findAll<Gtk::PopoverMenu>(*mainWindow())) {
        if (m->get_visible()) menu = m;
      }
      return menu != nullptr;
    })) << keys
        << " opens the tab's menu";
    // Down until the highlighted item is the one wanted; every item is passed at most once.
    std::string seen;
    for (int step = 0; step < 12; ++step) {
      // The menu's keyboard focus is the window's: the item it is on, and that item's label.
      std::string highlighted;
      Gtk::Widget* focus = mainWindow()->get_focus();
      if (focus && focus->is_ancestor(*menu)) {
        for (Gtk::Label* label : test::findAll<Gtk::Label>(*focus)) {
          if (!label->get_text().empty() && highlighted.empty()) highlighted = label->get_text();
        }
      }
      seen += "[" + highlighted + "] " + focusPath() + "\n";
      if (highlighted == title) {
        press("Return");
        // The chosen item may rebuild the tab and its menu with it: the menu is looked for again.
        ASSERT_TRUE(runMainLoopUntil([&] {
          for (auto* m : test::findAll<Gtk::PopoverMenu>(*mainWindow())) {
            if (m->get_visible()) return false;
          }
          return true;
        }));
        return;
      }
      press("Down");
    }
    FAIL() << "\"" << title << "\" is never highlighted in the tab's menu; seen: " << seen;
  }

  Application* application_ = nullptr;
};

TEST_F(KeyboardWalkTest, TabsAreSwitchedMovedRenamedSplitAndClosedFromTheKeyboard) {
  SettingsStore::shared().workspacesEnabled = true;
  SettingsStore::shared().tabBarStyle = Style::topBar;
  const int status = runNimbaro("app.nimbaro.test.keyboard.tabs", [&] {
    // Two more tabs with Ctrl+T, each becoming the active one.
    press("ctrl+t");
    press("ctrl+t");
    ASSERT_TRUE(runMainLoopUntil([] { return tabIds().size() == 3; }));
    const std::vector<std::string> ids = tabIds();
    EXPECT_EQ(activeTabId(), ids[2]);

    // Switching, with the focus in the page: back past the first tab to the last one.
    press("ctrl+Page_Up");
    EXPECT_TRUE(runMainLoopUntil([&] { return activeTabId() == ids[1]; }));
    press("ctrl+Page_Up");
    press("ctrl+Page_Up");
    EXPECT_TRUE(runMainLoopUntil([&] { return activeTabId() == ids[2]; })) << "it wraps around";
    press("ctrl+Page_Down");
    EXPECT_TRUE(runMainLoopUntil([&] { return activeTabId() == ids[0]; }));

    // Moving the active tab one place, and not past the end.
    press("shift+ctrl+Page_Down");
    EXPECT_TRUE(runMainLoopUntil([&] { return tabIds() == std::vector{ids[1], ids[0], ids[2]}; }));
    press("shift+ctrl+Page_Up");
    press("shift+ctrl+Page_Up");
    EXPECT_TRUE(runMainLoopUntil([&] { return tabIds() == ids; }));

    // F6 goes between the bar and the page: from wherever the window put the keyboard to the
    // page, then to the bar's active tab, back to the page, and Shift+F6 back again.
    WorkspaceTopBar* bar = content().topBar();
    ASSERT_TRUE(bar);
    const auto inPage = [&] {
      return content().tabHosts().size() == 1 && focusIsInside(*content().tabHosts()[0]);
    };
    for (int presses = 0; presses < 2 && !inPage(); ++presses) press("F6");
    ASSERT_TRUE(runMainLoopUntil(inPage)) << "F6 reaches the page; the focus is on " << focusPath();
    press("F6");
    ASSERT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[0]; }))
        << "F6 reaches the active tab; the focus is on " << focusPath();
    press("F6");
    ASSERT_TRUE(runMainLoopUntil(inPage)) << "F6 goes back to the page";
    press("shift+F6");
    ASSERT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[0]; }));
    // Switching from the page leaves the keyboard in the page that is shown.
    press("F6");
    ASSERT_TRUE(runMainLoopUntil(inPage));
    press("ctrl+Page_Down");
    EXPECT_TRUE(runMainLoopUntil([&] { return activeTabId() == ids[1] && inPage(); }))
        << "the focus is on " << focusPath();
    press("shift+F6");
    ASSERT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[1]; }));
    press("ctrl+Page_Up");
    ASSERT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[0]; }))
        << "the focus follows the tab that became active";

    // Each tab is one stop of Tab and of the arrow keys, and Return activates it.
    press("Tab");
    EXPECT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[1]; })) << "Tab";
    press("Right");
    EXPECT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[2]; })) << "Right";
    press("Left");
    EXPECT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[1]; })) << "Left";
    press("Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return activeTabId() == ids[1]; })) << "Return";
    press("Right");
    press("space");
    EXPECT_TRUE(runMainLoopUntil([&] { return activeTabId() == ids[2]; })) << "Space";
    // Switching with the focus on a tab: the focus follows the tab that became active.
    press("ctrl+Page_Up");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return activeTabId() == ids[1] && focusedTabId() == ids[1]; }));

    // Renaming through the tab's menu (the Menu key) and its sheet, answered with Enter.
    chooseFromTabMenu("Menu", "Rename Tab…");
    ASSERT_TRUE(runMainLoopUntil([&] { return content().sheet() != nullptr; }));
    press("ctrl+a");
    type("Earnings");
    press("Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return titleOf(ids[1]) == "Earnings"; }));
    EXPECT_FALSE(content().sheet()) << "Enter commits and closes the sheet";
    EXPECT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[1]; }))
        << "the keyboard is back on the tab";

    // Escape cancels a sheet: nothing is renamed.
    chooseFromTabMenu("shift+F10", "Rename Tab…");
    ASSERT_TRUE(runMainLoopUntil([&] { return content().sheet() != nullptr; }));
    type("Nothing");
    press("Escape");
    EXPECT_TRUE(runMainLoopUntil([&] { return content().sheet() == nullptr; }));
    EXPECT_EQ(titleOf(ids[1]), "Earnings");

    // Moving the focused tab through its menu.
    chooseFromTabMenu("shift+F10", "Move Right");
    EXPECT_TRUE(runMainLoopUntil([&] { return tabIds() == std::vector{ids[0], ids[2], ids[1]}; }));

    // The split view: the last tab beside the active one, from the first tab's menu.
    // The order is now ids[0], ids[2], ids[1], with ids[1] active and focused.
    press("ctrl+Page_Up");
    ASSERT_TRUE(runMainLoopUntil([&] { return activeTabId() == ids[2]; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[2]; }));
    press("Right");
    ASSERT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[1]; }));
    chooseFromTabMenu("Menu", "Open in Split View");
    ASSERT_TRUE(runMainLoopUntil([&] { return content().splitView() != nullptr; }));
    EXPECT_EQ(WorkspaceController::shared().splitTabId.get(), ids[1]);
    // F6 goes through the bar and both pages.
    press("F6");
    EXPECT_TRUE(runMainLoopUntil([&] { return focusIsInside(*content().tabHosts().at(0)); }));
    press("F6");
    EXPECT_TRUE(runMainLoopUntil([&] { return focusIsInside(*content().tabHosts().at(1)); }));
    press("F6");
    EXPECT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[2]; }));

    // Closing: the tab's menu, then Ctrl+W on the active tab.
    press("Left");
    ASSERT_TRUE(runMainLoopUntil([&] { return focusedTabId() == ids[0]; }));
    chooseFromTabMenu("Menu", "Close Tab");
    EXPECT_TRUE(runMainLoopUntil([&] { return tabIds() == std::vector{ids[2], ids[1]}; }));
    press("ctrl+w");
    EXPECT_TRUE(runMainLoopUntil([&] { return tabIds().size() == 1; }));

    // The sidebar (Ctrl+Backslash): F6 reaches its rows, which Return activates.
    press("ctrl+t");
    ASSERT_TRUE(runMainLoopUntil([] { return tabIds().size() == 2; }));
    press("ctrl+backslash");
    ASSERT_TRUE(runMainLoopUntil([&] { return content().sidebar() != nullptr; }));
    const std::vector<std::string> left = tabIds();
    // F6 goes through the top bar, the sidebar and the page, in that order.
    const auto inSidebar = [&] {
      return content().sidebar() && focusIsInside(*content().sidebar());
    };
    for (int presses = 0; presses < 3 && !inSidebar(); ++presses) press("F6");
    ASSERT_TRUE(runMainLoopUntil([&] {
      return content().sidebar() && focusIsInside(*content().sidebar()) &&
             focusedTabId() == left[1];
    })) << "F6 reaches the sidebar's active row";
    press("Up");
    EXPECT_TRUE(runMainLoopUntil([&] { return focusedTabId() == left[0]; })) << "Up";
    press("Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return activeTabId() == left[0]; }));
    press("Down");
    press("Down");
    EXPECT_TRUE(runMainLoopUntil([&] {
      Gtk::Widget* focus = mainWindow()->get_focus();
      return focus && &content().sidebar()->newTabRow() == focus;
    })) << "the New Tab row follows the rows";
    press("Return");
    EXPECT_TRUE(runMainLoopUntil([] { return tabIds().size() == 3; }));
  });
  EXPECT_EQ(status, 0);
}

// The settings window: Ctrl+Comma opens it, Ctrl+Page Down goes from pane to pane, Tab reaches
// each pane's first control (never a row that does nothing), and Escape and Ctrl+W close it as
// GNOME's preference windows close — Ctrl+W there closes no tab of the main window.
TEST_F(KeyboardWalkTest, EverySettingsPanesFirstControlTakesTheFocusAndEscapeOrCtrlWCloses) {
  SettingsStore::shared().workspacesEnabled = true;
  const int status = runNimbaro("app.nimbaro.test.keyboard.settings", [&] {
    const std::size_t tabs = tabIds().size();
    for (const std::string& closing : {"Escape", "ctrl+w"}) {
      SCOPED_TRACE(closing);
      press("ctrl+comma");
      ASSERT_TRUE(runMainLoopUntil([&] { return settingsWindow() != nullptr; }));
      Gtk::Window& settings = *settingsWindow();
      ASSERT_TRUE(runMainLoopUntil([&] { return test::hasKeyboardFocus(settings); }));
      auto notebooks = test::findAll<Gtk::Notebook>(settings);
      ASSERT_EQ(notebooks.size(), 1u);
      Gtk::Notebook& panes = *notebooks[0];
      if (closing == "Escape") {
        for (int pane = 0; pane < panes.get_n_pages(); ++pane) {
          Gtk::Widget* page = panes.get_nth_page(pane);
          SCOPED_TRACE("pane " + std::to_string(pane));
          // Ctrl+Page Down goes to the next pane and puts the keyboard on the pane tabs (the
          // first pane: round from the last one).
          if (pane == 0) press("ctrl+Page_Up");
          press("ctrl+Page_Down");
          ASSERT_TRUE(runMainLoopUntil([&] { return panes.get_current_page() == pane; }))
              << "Ctrl+Page Down shows the next pane";
          ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(settings) == &panes; }))
              << "the keyboard is on the pane tabs";
          press("Tab");
          Gtk::Widget* focus = nullptr;
          ASSERT_TRUE(runMainLoopUntil([&] {
            focus = focusIn(settings);
            return focus && focus->is_ancestor(*page);
          })) << "Tab goes into the pane";
          EXPECT_FALSE(dynamic_cast<Gtk::ListBoxRow*>(focus))
              << "a row that does nothing takes the focus";
          // The first control of the pane in tree order that can take the focus.
          Gtk::Widget* first = nullptr;
          for (Gtk::Widget* w : test::findAll<Gtk::Widget>(*page)) {
            if (w->get_focusable() && w->is_drawable() && w->is_sensitive() &&
                !dynamic_cast<Gtk::ListBoxRow*>(w) && !dynamic_cast<Gtk::ListBox*>(w) &&
                !dynamic_cast<Gtk::ScrolledWindow*>(w) && !dynamic_cast<Gtk::Viewport*>(w) &&
                !dynamic_cast<Gtk::Text*>(w)) {
              first = w;
              break;
            }
          }
          ASSERT_TRUE(first);
          EXPECT_TRUE(focus == first || focus->is_ancestor(*first))
              << "the focus is on " << G_OBJECT_TYPE_NAME(focus->gobj())
              << ", the first control is " << G_OBJECT_TYPE_NAME(first->gobj()) << " "
              << (dynamic_cast<Gtk::Button*>(first)
                      ? dynamic_cast<Gtk::Button*>(first)->get_label().raw()
                      : "");
        }
      }
      press(closing);
      EXPECT_TRUE(runMainLoopUntil([&] { return settingsWindow() == nullptr; }))
          << closing << " closes the settings window";
      EXPECT_EQ(tabIds().size(), tabs) << "no tab is closed";
      test::focusWindow(*mainWindow());
      ASSERT_TRUE(runMainLoopUntil([&] { return test::hasKeyboardFocus(*mainWindow()); }));
    }
  });
  EXPECT_EQ(status, 0);
}

// The assistant is opened with its key, asked a typed question that Return sends, and answers;
// the Open Ticker dialog (Ctrl+L) takes a typed symbol and Enter opens it.
TEST_F(KeyboardWalkTest, TheAssistantIsAskedAndADialogIsAnsweredWithEnter) {
  AskNBPanelController::setDefaultPanelMaker(AskNBPanelWindow::maker());
  SettingsStore::shared().workspacesEnabled = true;
  const int status = runNimbaro("app.nimbaro.test.keyboard.ask", [&] {
    AskNBPanelController& ask = AskNBPanelController::shared();
    press("shift+ctrl+space");
    ASSERT_TRUE(runMainLoopUntil([&] { return ask.hasVisiblePanel(); })) << "Shift+Ctrl+Space";
    auto* panel = dynamic_cast<AskNBPanelWindow*>(ask.panel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(runMainLoopUntil([&] { return test::hasKeyboardFocus(panel->window()); }));
    type("How is NVDA doing?");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return ask.viewModel().prompt.get() == "How is NVDA doing?"; }));
    press("Return");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !ask.viewModel().isStreaming.get() && !ask.viewModel().answer.get().empty(); },
        60s))
        << "Return sends the question and the answer comes; error: "
        << ask.viewModel().error.get().value_or("none") << "; asked "
        << service_->requests(std::string(AskNBViewModel::chatPath)).size() << " times";
    EXPECT_FALSE(ask.viewModel().error.get().has_value());
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !ask.hasVisiblePanel(); }));

    test::focusWindow(*mainWindow());
    ASSERT_TRUE(runMainLoopUntil([&] { return test::hasKeyboardFocus(*mainWindow()); }));
    press("ctrl+l");
    Gtk::Dialog* dialog = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) dialog = d;
      }
      return dialog && test::hasKeyboardFocus(*dialog);
    })) << "Ctrl+L opens the Open Ticker dialog with the keyboard";
    type("amd");
    press("Return");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
          const auto view = WebState::shared().webView();
          return view && view->url() &&
                 view->url()->absoluteString().find("/stock-detail?ticker=AMD") !=
                     std::string::npos;
        },
        30s))
        << "Enter answers the dialog with its default button, Open";
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace nb
