// The main window as the application builds it — its content view in a scene window with the
// application's chrome — against the local service: the workspace shell on the dashboard, its
// layout in each tab-bar style (saved as pictures for review under gui-artifacts/app/), the single
// page with workspaces off, deep links, and pages that ask for new windows.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBView.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/shell/AppDelegate.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "Nimbaro/web/ContentView.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceSidebar.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "Nimbaro/web/WorkspaceTopBar.hpp"
#include "Nimbaro/web/views/TabWebViewHost.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebView.hpp"
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"
#include "support/ServiceGuiTest.hpp"
#include "support/XScreen.hpp"

namespace nb {
namespace {

using Style = SettingsStore::TabBarStyle;
using test::GuiTest;

// Where a widget sits in the window, in the window's coordinates.
struct Frame {
  double x = 0, y = 0, width = 0, height = 0;
};

std::optional<Frame> frameIn(Gtk::Widget& widget, Gtk::Widget& window) {
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(widget.gobj(), window.gobj(), &bounds)) return std::nullopt;
  return Frame{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

// The application's shared models live for the whole process, like the application's own; every
// test of this file runs in a process of its own (CTest runs each test alone).
class MainWindowTest : public test::ServiceGuiTest {
 protected:
  void TearDown() override {
    if (window) window->hide();
    window.reset();
    GuiTest::TearDown();
  }

  void openMainWindow() {
    const WindowGroupScene group = NimbaroApp().mainWindowGroup();
    window = std::make_shared<SceneWindow>(group.title, group.defaultSize, group.minimumSize,
                                           group.makeContent(), nullptr);
    // The menus' titles as the application shows them in the title strip, so the pictures
    // show the strip as it is.
    auto menus = Gio::Menu::create();
    for (const char* title : {"Nimbaro", "File", "View", "Tabs", "Help"}) {
      menus->append_submenu(title, Gio::Menu::create());
    }
    window->showMenuBar(menus);
    AppDelegate::styleWindow(*window);
    window->present();
    content = dynamic_cast<ContentView*>(window->content());
    ASSERT_TRUE(content) << "the main window shows the content view";
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_width() > 0; }));
  }
  // The window's content points the shared web state at the dashboard view it shows.
  std::shared_ptr<WebView> dashboardView() const { return WebState::shared().webView(); }

  static bool waitForTitle(WebView& view, const std::string& title) {
    return runMainLoopUntil([&] { return !view.isLoading() && view.title() == title; },
                            std::chrono::seconds(60));
  }
  // A page that has just loaded has painted once two of its animation frames have passed, and
  // the window shows it after frames of its own.
  bool pagePainted(WebView& view) {
    auto answered = std::make_shared<std::optional<bool>>();
    view.callAsyncJavaScript(
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
        "return true;",
        nlohmann::json::object(),
        [answered](std::optional<JSValue>, std::optional<std::string> error) {
          *answered = !error;
        });
    return runMainLoopUntil([&] { return answered->has_value(); }, std::chrono::seconds(20)) &&
           **answered && settle(*window);
  }
  static std::string urlOf(WebView& view) {
    return view.url() ? view.url()->absoluteString() : std::string("(none)");
  }
  bool evaluate(WebView& view, const std::string& script) {
    bool done = false;
    view.evaluateJavaScript(
        script, [&](std::optional<JSValue>, std::optional<std::string>) { done = true; });
    return runMainLoopUntil([&] { return done; });
  }

  std::shared_ptr<SceneWindow> window;
  ContentView* content = nullptr;
};

TEST_F(MainWindowTest, ShowsTheServiceDashboardUnderTheApplicationChrome) {
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->url());
  EXPECT_TRUE(view->url()->absoluteString().starts_with(service_->baseURL() + "/"));
  const std::string startPath = view->url()->path();

  ASSERT_TRUE(runMainLoopUntil([&] { return !view->isLoading() && window->get_width() > 0; },
                               std::chrono::seconds(60)));
  bool askedForStartPage = false;
  for (const auto& r : service_->requests(startPath)) {
    askedForStartPage |= r.value("method", "") == "GET";
  }
  EXPECT_TRUE(askedForStartPage);
  ASSERT_TRUE(pagePainted(*view)) << "the page painted";

  EXPECT_EQ(window->title(), std::string(window->get_title()));
  EXPECT_GE(window->get_width(), NimbaroApp::mainWindowMinimumSize.width);
  EXPECT_GE(window->get_height(), NimbaroApp::mainWindowMinimumSize.height);
  EXPECT_TRUE(window->chrome().fullSizeContent);
  EXPECT_EQ(window->content()->widget().get_margin_top(), 0);
  EXPECT_TRUE(test::saveScreenshot(*window, test::artifactsDir("app") / "main-window.png"));
}

// Saved tabs from an earlier run: two pages titled by their label, the second one active.
void saveTwoTabsWithTheSecondActive(const test::LocalService& service) {
  const auto page = [&](const std::string& label) {
    return *URL::parse(service.url("/pages/counter.html?label=" + label));
  };
  WorkspaceStore::Payload saved;
  saved.activeWorkspaceId = "wks_default";
  WorkspaceStore::Workspace workspace = WorkspaceStore::defaultWorkspace();
  workspace.tabs = {WorkspaceStore::Tab{"tab_one", "One", page("One"), std::nullopt, std::nullopt},
                    WorkspaceStore::Tab{"tab_two", "Two", page("Two"), std::nullopt, std::nullopt}};
  workspace.activeTabId = "tab_two";
  saved.workspaces = {workspace};
  auto suite = DefaultsSuite::open(Bundle::main().appGroupIdentifier());
  ASSERT_TRUE(suite);
  WorkspaceStore::save(saved, *suite);
}

// The titles of the application's visible main windows, in its order.
std::vector<std::string> mainWindowTitles(const Application& application) {
  std::vector<std::string> titles;
  for (const auto& w : application.windows()) {
    if (dynamic_cast<SceneWindow*>(w.get()) && w->isVisible()) titles.push_back(w->title());
  }
  return titles;
}

// Runs Nimbaro as an application of that id: `whileRunning` is called once it runs, and the
// application quits after it. Gives the application's exit status.
int runNimbaro(const std::string& id, const std::function<void(Application&)>& whileRunning) {
  NimbaroApp nimbaro;
  Application application(Application::Configuration{id, "Nimbaro", nimbaro.appDelegate,
                                                     [&nimbaro] { return nimbaro.body(); }});
  Glib::signal_idle().connect_once([&] {
    whileRunning(application);
    application.quit();
  });
  char name[] = "nimbaro-test";
  char* argv[] = {name, nullptr};
  return application.run(1, argv);
}

// The window is titled by the active tab's page as soon as it has loaded, not only after a tab
// switch.
TEST_F(MainWindowTest, AfterARelaunchTheWindowIsTitledByTheActivePage) {
  saveTwoTabsWithTheSecondActive(*service_);
  SettingsStore::shared().workspacesEnabled = true;

  std::string title;
  const auto readTheTitle = [&](Application& application) {
    const bool titled = runMainLoopUntil(
        [&] {
          for (const auto& w : application.windows()) {
            if (w->title() == "Two") title = w->title();
          }
          return !title.empty();
        },
        std::chrono::seconds(60));
    if (!titled && !application.windows().empty()) {
      title = application.windows().front()->title();
    }
  };
  EXPECT_EQ(runNimbaro("app.nimbaro.test.relaunch", readTheTitle), 0);
  EXPECT_EQ(title, "Two");
}

// The main window closed while the application stays (here for its settings window) and Nimbaro
// launched again: the new window shows the pages already loaded, whose titles do not change
// again, and is titled by the active one all the same.
TEST_F(MainWindowTest, AMainWindowOpenedAgainIsTitledByTheLoadedPage) {
  saveTwoTabsWithTheSecondActive(*service_);
  SettingsStore::shared().workspacesEnabled = true;

  using Titles = std::vector<std::string>;
  Titles first, reopened;
  const auto closeAndReopen = [&](Application& application) {
    const Titles two{"Two"};
    EXPECT_TRUE(runMainLoopUntil([&] { return (first = mainWindowTitles(application)) == two; },
                                 std::chrono::seconds(60)))
        << "the main window is titled by the active page";
    application.openSettings();
    for (const auto& w : application.windows()) {
      if (auto* main = dynamic_cast<SceneWindow*>(w.get())) main->close();
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return mainWindowTitles(application).empty(); }))
        << "the main window closes";
    // What a second launch does in the running instance.
    Gio::Application::get_default()->activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return (reopened = mainWindowTitles(application)) == two; }))
        << "the window opened again is titled by the active page";
  };
  EXPECT_EQ(runNimbaro("app.nimbaro.test.reopen", closeAndReopen), 0);
  EXPECT_EQ(first, Titles{"Two"});
  EXPECT_EQ(reopened, Titles{"Two"});
}

TEST_F(MainWindowTest, ShowsTheWorkspaceShellOnTheDashboard) {
  openMainWindow();
  EXPECT_FALSE(content->showsSinglePage());
  // The default tab-bar style is the top bar alone.
  ASSERT_TRUE(content->topBar());
  EXPECT_FALSE(content->sidebar());

  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  EXPECT_EQ(urlOf(*view), WorkspaceStore::defaultURL().absoluteString());
  ASSERT_TRUE(waitForTitle(*view, "Dashboard — Nimbaro Fixture | Signals")) << urlOf(*view);
  const auto tabs = content->topBar()->itemOrder();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(content->topBar()->item(tabs[0])->titleLabel().get_text(), "Dashboard");
  EXPECT_TRUE(content->topBar()->item(tabs[0])->isActive());
  ASSERT_EQ(content->tabHosts().size(), 1u);
  EXPECT_EQ(content->tabHosts()[0]->webView(), view);

  EXPECT_GE(window->get_width(), NimbaroApp::mainWindowMinimumSize.width);
  EXPECT_GE(window->get_height(), NimbaroApp::mainWindowMinimumSize.height);
  EXPECT_TRUE(window->chrome().fullSizeContent);
  EXPECT_EQ(window->content()->widget().get_margin_top(), 0);
}

// Each style as the window shows it: the bars where the layout puts them, the page filling the
// rest, and a picture of the whole window.
TEST_F(MainWindowTest, EachTabBarStyleLaysOutTheWindow) {
  struct Case {
    Style style;
    bool topBar;
    bool sidebar;
    double pageTop;   // where the page starts below the window's top edge
    double pageLeft;  // and right of its left edge
  };
  const double bar = 30 + WorkspaceTopBar::rowHeight;
  const double column = WorkspaceSidebar::width;
  const Case cases[] = {
      {Style::sidebar, false, true, 0, column},
      {Style::topBar, true, false, bar, 0},
      {Style::both, true, true, bar, column},
  };
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(waitForTitle(*view, "Dashboard — Nimbaro Fixture | Signals")) << urlOf(*view);

  for (const Case& c : cases) {
    const std::string name(c.style.rawValue());
    SCOPED_TRACE(name);
    SettingsStore::shared().tabBarStyle = c.style;
    ASSERT_TRUE(runMainLoopUntil([&] {
      return (content->topBar() != nullptr) == c.topBar &&
             (content->sidebar() != nullptr) == c.sidebar && content->tabHosts().size() == 1;
    }));
    ASSERT_TRUE(pagePainted(*view)) << "the page painted";
    EXPECT_TRUE(test::saveScreenshot(*window,
                                     test::artifactsDir("app") / ("main-window-" + name + ".png")));

    const auto page = frameIn(WebKitView::widget(*view), *window);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->y, c.pageTop);
    // The divider beside the sidebar is a hairline.
    EXPECT_NEAR(page->x, c.pageLeft, c.sidebar ? 2 : 0);
    EXPECT_EQ(page->x + page->width, window->get_width());
    EXPECT_EQ(page->y + page->height, window->get_height());
    if (c.topBar) {
      const auto top = frameIn(*content->topBar(), *window);
      ASSERT_TRUE(top);
      EXPECT_EQ(top->y, 0);
      EXPECT_EQ(top->height, bar);
      EXPECT_EQ(top->width, window->get_width());
    }
    if (c.sidebar) {
      const auto side = frameIn(*content->sidebar(), *window);
      ASSERT_TRUE(side);
      EXPECT_EQ(side->x, 0);
      EXPECT_EQ(side->y, c.topBar ? bar : 0);
      EXPECT_EQ(side->width, column);
      EXPECT_EQ(side->y + side->height, window->get_height());
    }
  }
}

TEST_F(MainWindowTest, WithWorkspacesOffTheWindowShowsTheSinglePage) {
  SettingsStore::shared().workspacesEnabled = false;
  openMainWindow();
  EXPECT_TRUE(content->showsSinglePage());
  EXPECT_FALSE(content->topBar());
  EXPECT_FALSE(content->sidebar());
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  EXPECT_EQ(urlOf(*view), service_->url("/"));
  ASSERT_TRUE(waitForTitle(*view, "Dashboard — Nimbaro Fixture | Signals")) << urlOf(*view);
  const auto page = frameIn(WebKitView::widget(*view), *window);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->y, 0);
  EXPECT_EQ(page->height, window->get_height());
  ASSERT_TRUE(pagePainted(*view)) << "the page painted";
  EXPECT_TRUE(
      test::saveScreenshot(*window, test::artifactsDir("app") / "main-window-single-page.png"));
  SettingsStore::shared().workspacesEnabled = true;
}

TEST_F(MainWindowTest, APageAskingForANewWindowGetsANewTab) {
  openMainWindow();
  const std::shared_ptr<WebView> opener = dashboardView();
  ASSERT_TRUE(opener);
  ASSERT_TRUE(waitForTitle(*opener, "Dashboard — Nimbaro Fixture | Signals"));
  WorkspaceController& controller = WorkspaceController::shared();
  const std::size_t before = controller.activeWorkspace().tabs.size();

  ASSERT_TRUE(evaluate(*opener, "window.open('" + service_->url("/news") + "', '_blank'); 0"));
  ASSERT_TRUE(runMainLoopUntil([&] { return controller.activeWorkspace().tabs.size() > before; },
                               std::chrono::seconds(30)));
  const WorkspaceStore::Tab added = controller.activeWorkspace().tabs.back();
  EXPECT_EQ(added.url.absoluteString(), service_->url("/news"));
  EXPECT_EQ(added.title, "News");
  ASSERT_TRUE(controller.activeTab());
  EXPECT_EQ(controller.activeTab()->id, added.id);
  // The new tab's page is the one shown and the one the menu commands reach.
  const std::shared_ptr<WebView> page = dashboardView();
  ASSERT_TRUE(page);
  EXPECT_NE(page, opener);
  ASSERT_TRUE(waitForTitle(*page, "News — Nimbaro Fixture | Signals")) << urlOf(*page);
  ASSERT_TRUE(runMainLoopUntil([&] {
    return content->tabHosts().size() == 1 && content->tabHosts()[0]->webView() == page;
  }));
  EXPECT_EQ(urlOf(*opener), WorkspaceStore::defaultURL().absoluteString());
}

TEST_F(MainWindowTest, WithWorkspacesOffAPageAskingForANewWindowGoesThereItself) {
  SettingsStore::shared().workspacesEnabled = false;
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(waitForTitle(*view, "Dashboard — Nimbaro Fixture | Signals"));
  const std::size_t tabs = WorkspaceController::shared().activeWorkspace().tabs.size();

  ASSERT_TRUE(evaluate(*view, "window.open('" + service_->url("/briefings") + "', '_blank'); 0"));
  EXPECT_TRUE(waitForTitle(*view, "Briefings — Nimbaro Fixture | Signals")) << urlOf(*view);
  EXPECT_EQ(WorkspaceController::shared().activeWorkspace().tabs.size(), tabs);
  SettingsStore::shared().workspacesEnabled = true;
}

TEST_F(MainWindowTest, ADeepLinkShowsItsServicePageInTheWindow) {
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(runMainLoopUntil([&] { return !view->isLoading(); }, std::chrono::seconds(60)));
  auto link = URL::parse("nimbaro://pages/dashboard.html");
  ASSERT_TRUE(link);
  NimbaroApp::handleOpenURL(*link);
  ASSERT_TRUE(runMainLoopUntil(
      [&] {
        return !view->isLoading() && view->url() &&
               view->url()->path() == "/pages/dashboard.html" && view->title() &&
               view->title()->starts_with("Dashboard");
      },
      std::chrono::seconds(60)))
      << view->title().value_or("(no title)");
  EXPECT_EQ(urlOf(*view), service_->url("/pages/dashboard.html"));
  ASSERT_TRUE(pagePainted(*view)) << "the page painted";
  EXPECT_TRUE(
      test::saveScreenshot(*window, test::artifactsDir("app") / "main-window-dashboard.png"));
}

TEST_F(MainWindowTest, ADeepLinkToAStockShowsItsPageAndTitlesTheTab) {
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(runMainLoopUntil([&] { return !view->isLoading(); }, std::chrono::seconds(60)));
  auto link = URL::parse("nimbaro://stock-detail?ticker=nvda");
  ASSERT_TRUE(link);
  NimbaroApp::handleOpenURL(*link);
  ASSERT_TRUE(waitForTitle(*view, "NVDA — Nimbaro Fixture | Signals")) << urlOf(*view);
  EXPECT_EQ(urlOf(*view), service_->url("/stock-detail?ticker=nvda"));
  // The tab takes the page's title.
  const auto tabs = content->topBar()->itemOrder();
  ASSERT_FALSE(tabs.empty());
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return content->topBar()->item(tabs[0])->titleLabel().get_text() == "NVDA"; }));
  ASSERT_TRUE(pagePainted(*view)) << "the page painted";
  EXPECT_TRUE(
      test::saveScreenshot(*window, test::artifactsDir("app") / "main-window-stock-detail.png"));
}

// Where the middle of the first `text` of a label's layout is on the screen.
std::optional<test::ScreenPoint> screenPointOfText(Gtk::Label& label, const std::string& text) {
  PangoLayout* layout = gtk_label_get_layout(label.gobj());
  const std::string shown = pango_layout_get_text(layout);
  const std::size_t at = shown.find(text);
  if (at == std::string::npos) return std::nullopt;
  PangoRectangle first, last;
  pango_layout_index_to_pos(layout, static_cast<int>(at), &first);
  pango_layout_index_to_pos(layout, static_cast<int>(at + text.size() - 1), &last);
  int dx = 0, dy = 0;
  gtk_label_get_layout_offsets(label.gobj(), &dx, &dy);
  const double x = (first.x + (last.x + last.width - first.x) / 2.0) / PANGO_SCALE + dx;
  const double y = (first.y + first.height / 2.0) / PANGO_SCALE + dy;
  return test::screenPoint(label, x, y);
}

Gtk::Label* labelShowing(Gtk::Widget& root, const std::string& part) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root);
      label && label->is_drawable() && label->get_text().raw().find(part) != std::string::npos) {
    return label;
  }
  for (Gtk::Widget* c = root.get_first_child(); c; c = c->get_next_sibling()) {
    if (Gtk::Label* found = labelShowing(*c, part)) return found;
  }
  return nullptr;
}

// A link in an assistant answer, clicked with the pointer, shows its page in the main window
// through the application's own handler: no handler of nimbaro: links is registered here (the
// test's data and config folders are empty), as in a build that was never installed. The
// answer's symbols draw with real glyphs.
TEST_F(MainWindowTest, ALinkInAnAssistantAnswerShowsItsPageInTheMainWindow) {
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(runMainLoopUntil([&] { return !view->isLoading(); }, std::chrono::seconds(60)));

  auto model = std::make_shared<AskNBViewModel>();
  AskNBView answer(model, [] {});
  Gtk::Window panel;
  panel.set_title("Ask NB");
  panel.set_child(answer.widget());
  panel.present();
  model->thinking = "Options flow first, then the earnings calendar.";
  model->answer =
      "NVDA keeps its momentum. Open [the NVDA page](nimbaro://stock-detail?ticker=NVDA) "
      "for the chart \u2192";
  Gtk::Label* text = nullptr;
  Gtk::Label* reasoning = nullptr;
  ASSERT_TRUE(runMainLoopUntil([&] {
    text = labelShowing(panel, "the NVDA page");
    reasoning = labelShowing(panel, "Reasoning");
    return text && reasoning && text->get_width() > 0;
  }));
  EXPECT_EQ(reasoning->get_text(), "\U0001F4AD Reasoning");
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(gtk_label_get_layout(reasoning->gobj())), 0)
      << "the thought bubble draws as a box: no font has it";
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(gtk_label_get_layout(text->gobj())), 0);
  drainMainLoop();
  EXPECT_TRUE(test::saveScreenshot(panel, test::artifactsDir("app") / "assistant-answer-link.png"));

  const std::optional<test::ScreenPoint> link = screenPointOfText(*text, "the NVDA page");
  ASSERT_TRUE(link);
  test::clickAt(*link);
  ASSERT_TRUE(
      runMainLoopUntil([&] { return urlOf(*view) == service_->url("/stock-detail?ticker=NVDA"); },
                       std::chrono::seconds(30)))
      << urlOf(*view);
  // Nothing told the user that the link could not be shown.
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(w); dialog && dialog->get_visible()) {
      ADD_FAILURE() << dialog->property_text().get_value();
    }
  }
  panel.hide();
}

TEST_F(MainWindowTest, ADeepLinkBeforeTheWindowExistsShowsOnceItsPageViewIsMade) {
  auto link = URL::parse("nimbaro://stock-detail?ticker=NVDA");
  ASSERT_TRUE(link);
  WebState::shared().setWebView(nullptr);
  NimbaroApp::handleOpenURL(*link);
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(
      runMainLoopUntil([&] { return urlOf(*view) == service_->url("/stock-detail?ticker=NVDA"); }));
  EXPECT_FALSE(WebState::shared().pendingDeepLink());
  EXPECT_TRUE(waitForTitle(*view, "NVDA — Nimbaro Fixture | Signals"));
}

}  // namespace
}  // namespace nb
