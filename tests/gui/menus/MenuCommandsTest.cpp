// The menu commands in a running application: the menus GTK is given, their actions reached
// through the application's action group, the rebuild when a model changes, the menu bar of
// the main window and the Open Ticker dialog.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/shell/NBKeyboardCommands.hpp"
#include "Nimbaro/web/OwnerGate.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebView.hpp"
#include "support/AppMenus.hpp"
#include "support/LocalService.hpp"
#include "support/ProbeApplication.hpp"
#include "support/Screenshot.hpp"
#include "support/ServiceGuiTest.hpp"
#include "support/WidgetTree.hpp"
#include "support/XScreen.hpp"

namespace nb {
namespace {

using test::gtkApplication;
using test::GuiTest;
using test::openDialog;
using test::stringAttribute;
using test::topMenu;
using TabBarStyle = SettingsStore::TabBarStyle;

// Shows the web view that was current when the window opened.
class PageView final : public View {
 public:
  explicit PageView(std::shared_ptr<WebView> view) : view_(std::move(view)) {
    if (view_) box_.append(WebKitView::widget(*view_));
    if (view_) WebKitView::widget(*view_).set_expand(true);
  }
  Gtk::Widget& widget() override { return box_; }

 private:
  std::shared_ptr<WebView> view_;
  Gtk::Box box_;
};

// The labels of a menu's items, sections flattened.
std::vector<std::string> labelsOf(const Glib::RefPtr<Gio::MenuModel>& menu) {
  std::vector<std::string> out;
  for (int i = 0; i < menu->get_n_items(); ++i) {
    if (auto section = menu->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
      for (auto& label : labelsOf(section)) out.push_back(label);
      continue;
    }
    out.push_back(stringAttribute(menu, i, Gio::MenuModel::Attribute::LABEL));
  }
  return out;
}

// The action name (without "app.") of the item labelled `label`, searched depth-first.
std::optional<std::string> actionOf(const Glib::RefPtr<Gio::MenuModel>& menu,
                                    const std::string& label) {
  for (int i = 0; i < menu->get_n_items(); ++i) {
    for (auto link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU}) {
      if (auto inner = menu->get_item_link(i, link)) {
        if (auto found = actionOf(inner, label)) return found;
      }
    }
    if (stringAttribute(menu, i, Gio::MenuModel::Attribute::LABEL) != label) continue;
    std::string action = stringAttribute(menu, i, Gio::MenuModel::Attribute::ACTION);
    if (action.rfind("app.", 0) == 0) return action.substr(4);
    return std::nullopt;
  }
  return std::nullopt;
}

Gtk::Entry* entryIn(Gtk::Widget& widget) {
  if (auto* e = dynamic_cast<Gtk::Entry*>(&widget)) return e;
  for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* e = entryIn(*child)) return e;
  }
  return nullptr;
}

// What the menu bar draws for one top-level menu: every item's title with the key shown next
// to it ("" for none), read from the pop-up's own widgets.
std::map<std::string, std::string> shownKeys(Gtk::Widget& menuBar, const std::string& menu) {
  std::map<std::string, std::string> out;
  std::function<void(Gtk::Widget&, bool)> walk = [&](Gtk::Widget& w, bool inMenu) {
    const std::string type = G_OBJECT_TYPE_NAME(w.gobj());
    if (type == "GtkPopoverMenuBarItem") {
      auto* title = dynamic_cast<Gtk::Label*>(w.get_first_child());
      inMenu = title && title->get_text().raw() == menu;
    }
    if (inMenu && type == "GtkModelButton") {
      std::string title;
      std::string key;
      std::function<void(Gtk::Widget&)> labels = [&](Gtk::Widget& c) {
        // The item's title comes first, the key (when it shows one) after it.
        if (auto* l = dynamic_cast<Gtk::Label*>(&c)) (title.empty() ? title : key) = l->get_text();
        for (Gtk::Widget* k = c.get_first_child(); k; k = k->get_next_sibling()) labels(*k);
      };
      labels(w);
      if (!title.empty()) out[title] = key;
      return;
    }
    for (Gtk::Widget* c = w.get_first_child(); c; c = c->get_next_sibling()) walk(*c, inMenu);
  };
  walk(menuBar, false);
  return out;
}

// Every process runs one test (CTest), so the shared web state and the dashboard address
// built on first use belong to that test.
class MenuCommandsTest : public test::ServiceGuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    auto suite = DefaultsSuite::open("nb.test.gui.menus");
    ASSERT_TRUE(suite);
    settings = std::make_unique<SettingsStore>(suite);
    settings->workspacesEnabled = true;
    controller = std::make_unique<WorkspaceController>(
        WorkspaceController::defaultWebViewFactory(),
        WorkspaceController::Persistence{[] { return WorkspaceStore::defaultPayload(); },
                                         [](const WorkspaceStore::Payload&) {}},
        WebState::shared(), executor());
    NBKeyboardCommands::Environment environment;
    environment.webState = &WebState::shared();
    environment.workspaceController = [this]() -> WorkspaceController& { return *controller; };
    environment.askPanel = &panel;
    commands = std::make_shared<NBKeyboardCommands>(gate, *settings, environment);
  }

  void TearDown() override {
    commands.reset();
    controller.reset();
    WebState::shared().setWebView(nullptr);
    GuiTest::TearDown();
  }

  // Runs an application whose main window group carries the commands; `script` runs once the
  // main window is up, waiting with runMainLoopUntil as it needs, and the application quits
  // after it.
  void runApplication(const std::string& id, std::function<void(Application&)> script) {
    Application app(test::probeApplication(
        id, {1024, 700}, [] { return std::make_unique<PageView>(WebState::shared().webView()); },
        [keyboard = commands] { return keyboard->body(); }, {&gate, settings.get()}));
    Glib::signal_idle().connect_once([&app, script] {
      if (runMainLoopUntil([&app] { return !app.windows().empty(); })) script(app);
      app.quit();
    });
    char name[] = "nimbaro-menus-test";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(app.run(1, argv), 0);
  }

  // Activates the item labelled `label` of a top-level menu through the action group.
  static bool choose(const std::string& menu, const std::string& label) {
    auto action = actionOf(topMenu(menu), label);
    if (!action) {
      ADD_FAILURE() << "no item \"" << label << "\" in " << menu;
      return false;
    }
    if (!gtkApplication()->get_action_enabled(*action)) return false;
    gtkApplication()->activate_action(*action);
    return true;
  }

  // The page's script answer as JSON text ("" on failure).
  std::string evaluate(WebView& view, const std::string& script) {
    auto out = std::make_shared<std::optional<std::string>>();
    view.evaluateJavaScript(
        script, [out](std::optional<JSValue> value, std::optional<std::string> error) {
          *out = error ? std::string() : value->isString() ? *value->asString() : value->jsonText();
        });
    if (!runMainLoopUntil([&] { return out->has_value(); }, std::chrono::seconds(10)))
      ADD_FAILURE() << "the page did not answer " << script;
    return out->value_or("");
  }

  bool pageReady(WebView& view) {
    return runMainLoopUntil(
        [&] { return !view.isLoading() && evaluate(view, "document.readyState") == "complete"; });
  }

  std::unique_ptr<SettingsStore> settings;
  OwnerGate gate{[] { return WebState::shared().webView(); }};
  AskNBPanelController panel;
  std::unique_ptr<WorkspaceController> controller;
  std::shared_ptr<NBKeyboardCommands> commands;
};

TEST_F(MenuCommandsTest, TheMainWindowShowsTheMenusInOrder) {
  runApplication("app.nimbaro.test.menus.order", [&](Application&) {
    auto bar = gtkApplication()->get_menubar();
    EXPECT_EQ(labelsOf(bar), (std::vector<std::string>{"Probe", "File", "View", "Tabs", "Help"}));
    // The bar sits in the window's own title strip, not in a row above the content.
    auto* window = dynamic_cast<SceneWindow*>(gtkApplication()->get_windows().front());
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->get_show_menubar());
    ASSERT_TRUE(window->menuBar());
    EXPECT_EQ(const_cast<Gtk::PopoverMenuBar*>(window->menuBar())->get_menu_model(), bar);
    EXPECT_TRUE(test::saveScreenshot(
        *window, std::filesystem::path(NB_BINARY_DIR) / "gui-artifacts" / "menus" / "window.png"));
    EXPECT_EQ(labelsOf(topMenu("Help")),
              (std::vector<std::string>{"Ask NB (Shift+Ctrl+Space)", "Documentation & Support",
                                        "Privacy Policy", "Terms of Use"}));
    // Key equivalents reach GTK as accelerators of the items' actions.
    auto accels = [](const std::string& menu, const std::string& label) {
      auto action = actionOf(topMenu(menu), label);
      std::vector<std::string> out;
      if (!action) return out;
      for (const auto& a : gtkApplication()->get_accels_for_action("app." + *action)) {
        out.push_back(a);
      }
      return out;
    };
    EXPECT_EQ(accels("File", "New Tab"), std::vector<std::string>{"<Control>t"});
    EXPECT_EQ(accels("View", "Go Back"), std::vector<std::string>{"<Control>bracketleft"});
    EXPECT_EQ(accels("Tabs", "NB Intelligence"), std::vector<std::string>{"<Control>7"});
    // With workspaces on, the File item of a shared key has it.
    EXPECT_EQ(accels("File", "Reopen Closed Tab"), std::vector<std::string>{"<Shift><Control>t"});
    EXPECT_TRUE(accels("Tabs", "Sectors").empty());
  });
}

TEST_F(MenuCommandsTest, TabCommandsAndSectionsActOnTheControllerAndThePage) {
  runApplication("app.nimbaro.test.menus.actions", [&](Application&) {
    auto page = WebState::shared().webView();
    ASSERT_TRUE(page);
    ASSERT_TRUE(pageReady(*page));

    // A section switch reaches the dashboard page as its event.
    ASSERT_TRUE(choose("Tabs", "Market"));
    EXPECT_TRUE(runMainLoopUntil([&] {
      return evaluate(*page,
                      "JSON.stringify(window.__fixtureEvents.filter(function (e) { "
                      "return e.type === 'nb-mac-switch-tab'; }))") ==
             "[{\"type\":\"nb-mac-switch-tab\",\"name\":\"market\"}]";
    }));

    auto tabCount = [&] { return controller->activeWorkspace().tabs.size(); };
    ASSERT_EQ(tabCount(), 1u);
    ASSERT_TRUE(choose("File", "New Tab"));
    EXPECT_EQ(tabCount(), 2u);
    EXPECT_EQ(controller->activeTab()->url, WorkspaceStore::defaultURL());
    ASSERT_TRUE(choose("File", "Close Tab"));
    EXPECT_EQ(tabCount(), 1u);
    ASSERT_TRUE(choose("File", "Reopen Closed Tab"));
    EXPECT_EQ(tabCount(), 2u);

    ASSERT_TRUE(choose("View", "Sidebar + Top Bar"));
    EXPECT_EQ(settings->tabBarStyle.get(), TabBarStyle::both);
    // The submenu is made again: the check mark follows the style.
    EXPECT_TRUE(runMainLoopUntil(
        [] { return actionOf(topMenu("View"), "Sidebar + Top Bar ✓").has_value(); }));
    ASSERT_TRUE(choose("View", "Hide Sidebar"));
    EXPECT_EQ(settings->tabBarStyle.get(), TabBarStyle::topBar);
  });
}

// Trading comes and goes between Pro Charts and Universe: every item keeps showing its own
// key, none shows its neighbour's.
TEST_F(MenuCommandsTest, EachTabsItemShowsItsOwnKeyWhileTradingComesAndGoes) {
  runApplication("app.nimbaro.test.menus.keys", [&](Application&) {
    auto* window = dynamic_cast<SceneWindow*>(gtkApplication()->get_windows().front());
    ASSERT_TRUE(window && window->menuBar());
    auto& bar = *const_cast<Gtk::PopoverMenuBar*>(window->menuBar());
    // News shares its key with New Watchlist, which keeps it; Trading has none.
    const std::map<std::string, std::string> expected{{"Pro Charts", "Shift+Ctrl+R"},
                                                      {"Universe", "Shift+Ctrl+X"},
                                                      {"Private Companies", "Shift+Ctrl+V"},
                                                      {"News", ""},
                                                      {"Briefings", "Shift+Ctrl+B"}};
    auto check = [&](bool trading) {
      std::map<std::string, std::string> shown;
      EXPECT_TRUE(runMainLoopUntil([&] {
        shown = shownKeys(bar, "Tabs");
        return shown.count("Trading") == (trading ? 1u : 0u);
      }));
      for (const auto& [title, key] : expected) EXPECT_EQ(shown[title], key) << title;
      if (trading) {
        EXPECT_EQ(shown["Trading"], "");
      }
    };
    check(false);
    gate.publish(true);
    check(true);
    gate.publish(false);
    check(false);
  });
}

TEST_F(MenuCommandsTest, TheMenusAreRebuiltWhenTheirModelsChange) {
  runApplication("app.nimbaro.test.menus.rebuild", [&](Application&) {
    auto tabs = [] { return labelsOf(topMenu("Tabs")); };
    auto hasTrading = [&] {
      auto labels = tabs();
      return std::find(labels.begin(), labels.end(), "Trading") != labels.end();
    };
    EXPECT_FALSE(hasTrading());
    EXPECT_EQ(tabs().size(), 24u);  // 22 sections and the two ticker commands

    gate.publish(true);
    ASSERT_TRUE(runMainLoopUntil(hasTrading));
    auto labels = tabs();
    EXPECT_EQ(labels.size(), 25u);
    auto trading = std::find(labels.begin(), labels.end(), "Trading");
    EXPECT_EQ(*(trading - 1), "Pro Charts");
    EXPECT_EQ(*(trading + 1), "Universe");
    auto tradingAction = actionOf(topMenu("Tabs"), "Trading");
    ASSERT_TRUE(tradingAction);
    EXPECT_TRUE(gtkApplication()->get_accels_for_action("app." + *tradingAction).empty());

    // Workspaces off: the File items turn disabled and the shared keys move to the Tabs menu.
    ASSERT_TRUE(choose("View", "Use Workspaces (Beta) ✓"));
    ASSERT_TRUE(runMainLoopUntil(
        [] { return actionOf(topMenu("View"), "Use Workspaces (Beta)").has_value(); }));
    EXPECT_FALSE(settings->workspacesEnabled.get());
    EXPECT_FALSE(choose("File", "New Tab")) << "disabled";
    EXPECT_FALSE(choose("View", "Sidebar")) << "the style submenu's items are disabled";
    auto sectors = actionOf(topMenu("Tabs"), "Sectors");
    ASSERT_TRUE(sectors);
    EXPECT_EQ(gtkApplication()->get_accels_for_action("app." + *sectors).size(), 1u);

    gate.publish(false);
    EXPECT_TRUE(runMainLoopUntil([&] { return !hasTrading(); }));
  });
}

TEST_F(MenuCommandsTest, OpenTickerOpensTheTypedSymbolsPageOnEnter) {
  runApplication("app.nimbaro.test.menus.ticker", [&](Application&) {
    auto page = WebState::shared().webView();
    ASSERT_TRUE(page);
    ASSERT_TRUE(pageReady(*page));
    ASSERT_TRUE(choose("Tabs", "Open Ticker by Symbol…"));
    Gtk::MessageDialog* dialog = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = openDialog()) != nullptr; }));
    EXPECT_EQ(std::string(dialog->property_text().get_value()), "Open Ticker by Symbol");
    EXPECT_EQ(std::string(dialog->property_secondary_text().get_value()),
              "Enter a stock or ETF symbol (e.g. AAPL, NVDA, SPY).");
    EXPECT_TRUE(dialog->get_modal());
    Gtk::Entry* field = entryIn(*dialog);
    ASSERT_TRUE(field);
    EXPECT_EQ(std::string(field->get_placeholder_text()), "AAPL");
    // Typing goes to the field at once: the focus is in its text.
    EXPECT_TRUE(runMainLoopUntil([&] {
      Gtk::Widget* focus = dialog->get_focus();
      return focus && (focus == field || focus->is_ancestor(*field));
    }));
    int width = 0, height = 0;
    field->get_size_request(width, height);
    EXPECT_EQ(width, 240);

    // GNOME's order: "Cancel" first, the default button "Open" last, at the right end.
    Gtk::Button* open = nullptr;
    Gtk::Button* cancel = nullptr;
    for (Gtk::Button* b : test::findAll<Gtk::Button>(*dialog)) {
      if (b->get_label() == "Open") open = b;
      if (b->get_label() == "Cancel") cancel = b;
    }
    ASSERT_TRUE(open && cancel);
    ASSERT_TRUE(runMainLoopUntil([&] { return open->get_width() > 0; }));
    graphene_rect_t openAt, cancelAt;
    ASSERT_TRUE(
        gtk_widget_compute_bounds(GTK_WIDGET(open->gobj()), GTK_WIDGET(dialog->gobj()), &openAt));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(cancel->gobj()), GTK_WIDGET(dialog->gobj()),
                                          &cancelAt));
    EXPECT_LT(cancelAt.origin.x + cancelAt.size.width, openAt.origin.x + 1);
    EXPECT_EQ(dialog->get_widget_for_response(0), open) << "response ids unchanged";
    EXPECT_EQ(dialog->get_widget_for_response(1), cancel);
    EXPECT_TRUE(open->has_css_class("default"));
    EXPECT_TRUE(test::saveScreenshot(*dialog, std::filesystem::path(NB_BINARY_DIR) /
                                                  "gui-artifacts" / "menus" / "open-ticker.png"));

    field->set_text("  aapl ");
    // Enter in the field: the key binding of its text emits "activate", which chooses the
    // default button.
    Gtk::Widget* text = dialog->get_focus();
    ASSERT_TRUE(text);
    g_signal_emit_by_name(text->gobj(), "activate");
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() == nullptr; }));
    const std::string expected = service_->url("/stock-detail?ticker=AAPL");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return page->url() && page->url()->absoluteString() == expected; }));
  });
}

TEST_F(MenuCommandsTest, CancelAndEscapeCloseTheDialogWithNothingLoaded) {
  runApplication("app.nimbaro.test.menus.cancel", [&](Application&) {
    auto page = WebState::shared().webView();
    ASSERT_TRUE(page);
    ASSERT_TRUE(pageReady(*page));
    const std::optional<URL> before = page->url();
    for (const char* how : {"cancel", "escape"}) {
      SCOPED_TRACE(how);
      ASSERT_TRUE(choose("Tabs", "Open Ticker by Symbol…"));
      Gtk::MessageDialog* dialog = nullptr;
      ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = openDialog()) != nullptr; }));
      Gtk::Entry* field = entryIn(*dialog);
      ASSERT_TRUE(field);
      field->set_text("MSFT");
      if (std::string(how) == "cancel") {
        dialog->response(1);  // the second button, "Cancel"
      } else {
        g_signal_emit_by_name(dialog->gobj(), "close");  // what Escape does
      }
      ASSERT_TRUE(runMainLoopUntil([] { return openDialog() == nullptr; }));
      drainMainLoop();
      EXPECT_EQ(page->url(), before);
      EXPECT_FALSE(WebState::shared().pendingDeepLink());
    }
  });
}

// Shift+Ctrl+U in a text field of the page types a character by its code point (GTK's and
// IBus's key for it in every field): the key reaches the field, and no section switches.
// The Universe section has its own key, which still switches.
TEST_F(MenuCommandsTest, ShiftCtrlUStaysWithTheFocusedFieldOfThePage) {
  runApplication("app.nimbaro.test.menus.textkeys", [&](Application&) {
    auto page = WebState::shared().webView();
    ASSERT_TRUE(page);
    ASSERT_TRUE(pageReady(*page));
    auto* window = dynamic_cast<SceneWindow*>(gtkApplication()->get_windows().front());
    ASSERT_TRUE(window);
    test::focusWindow(*window);
    ASSERT_TRUE(runMainLoopUntil([&] { return test::hasKeyboardFocus(*window); }));
    WebKitView::widget(*page).grab_focus();
    evaluate(*page,
             "var f = document.getElementById('nb-global-search'); f.value = ''; f.focus(); "
             "document.activeElement === f");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return evaluate(*page, "document.activeElement.id") == "nb-global-search"; }));
    const std::string switches =
        "JSON.stringify(window.__fixtureEvents.filter(function (e) { "
        "return e.type === 'nb-mac-switch-tab'; }))";
    ASSERT_EQ(evaluate(*page, switches), "[]");

    test::xdotool("type --delay 20 ab");
    test::xdotool("key --clearmodifiers --delay 50 ctrl+shift+u e 9 space");
    EXPECT_TRUE(runMainLoopUntil([&] {
      return evaluate(*page, "document.getElementById('nb-global-search').value") == "ab\u00e9";
    })) << evaluate(*page, "document.getElementById('nb-global-search').value");
    drainMainLoop();
    EXPECT_EQ(evaluate(*page, switches), "[]") << "no section switch";

    // The section's own key switches to Universe.
    evaluate(*page, "document.getElementById('nb-global-search').blur(); true");
    test::xdotool("key --clearmodifiers ctrl+shift+x");
    EXPECT_TRUE(runMainLoopUntil([&] {
      return evaluate(*page, switches) ==
             "[{\"type\":\"nb-mac-switch-tab\",\"name\":\"universe\"}]";
    })) << evaluate(*page, switches);
  });
}

// The menus carry no help texts: GTK 4's menus draw none (no tooltips, no status line).
TEST_F(MenuCommandsTest, NoMenuItemCarriesATextGtkDoesNotShow) {
  runApplication("app.nimbaro.test.menus.help", [&](Application&) {
    std::function<void(const Glib::RefPtr<Gio::MenuModel>&)> walk =
        [&](const Glib::RefPtr<Gio::MenuModel>& menu) {
          for (int i = 0; i < menu->get_n_items(); ++i) {
            GVariant* tooltip = g_menu_model_get_item_attribute_value(menu->gobj(), i, "tooltip",
                                                                      G_VARIANT_TYPE_STRING);
            EXPECT_FALSE(tooltip) << stringAttribute(menu, i, Gio::MenuModel::Attribute::LABEL);
            if (tooltip) g_variant_unref(tooltip);
            for (auto link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU}) {
              if (auto inner = menu->get_item_link(i, link)) walk(inner);
            }
          }
        };
    walk(gtkApplication()->get_menubar());
  });
}

}  // namespace
}  // namespace nb
