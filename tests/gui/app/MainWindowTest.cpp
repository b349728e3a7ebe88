// The main window as the application builds it — the single-page dashboard in a scene window
// with the application's chrome — against the local service, saved as a picture for review.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Nimbaro/shell/AppDelegate.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/web/WebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"

namespace nb {
namespace {

using test::GuiTest;

// Renders the window as it is drawn now and writes it as a PNG.
bool saveSnapshot(Gtk::Window& window, const std::filesystem::path& file) {
  GtkWidget* widget = GTK_WIDGET(window.gobj());
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  bool saved = false;
  if (node) {
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget));
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    saved = texture && gdk_texture_save_to_png(texture, file.c_str());
    if (texture) g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return saved;
}

class MainWindowTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    saved_ = Bundle::main().settings();
    Bundle::main().overrideServiceBaseURL(service.baseURL());
  }
  void TearDown() override {
    if (window) window->hide();
    window.reset();
    GuiTest::TearDown();
    Bundle::main().overrideSettings(saved_);
  }

  void openMainWindow() {
    const WindowGroupScene group = NimbaroApp().mainWindowGroup();
    window = std::make_shared<SceneWindow>(group.title, group.defaultSize, group.minimumSize,
                                           group.makeContent(), nullptr);
    AppDelegate::styleWindow(*window);
    window->present();
  }
  // The window's content points the shared web state at the dashboard view it shows.
  std::shared_ptr<WebView> dashboardView() const { return WebState::shared().webView(); }

  test::LocalService service;
  std::shared_ptr<SceneWindow> window;

 private:
  BuildSettings saved_;
};

TEST_F(MainWindowTest, ShowsTheServiceDashboardUnderTheApplicationChrome) {
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->url());
  EXPECT_TRUE(view->url()->absoluteString().starts_with(service.baseURL() + "/"));
  const std::string startPath = view->url()->path();

  ASSERT_TRUE(runMainLoopUntil([&] { return !view->isLoading() && window->get_width() > 0; },
                               std::chrono::seconds(60)));
  bool askedForStartPage = false;
  for (const auto& r : service.requests(startPath)) {
    askedForStartPage |= r.value("method", "") == "GET";
  }
  EXPECT_TRUE(askedForStartPage);
  // Let the page paint before the picture is taken.
  runMainLoopUntil([] { return false; }, std::chrono::milliseconds(1500));

  EXPECT_EQ(window->title(), std::string(window->get_title()));
  EXPECT_GE(window->get_width(), NimbaroApp::mainWindowMinimumSize.width);
  EXPECT_GE(window->get_height(), NimbaroApp::mainWindowMinimumSize.height);
  EXPECT_TRUE(window->chrome().fullSizeContent);
  EXPECT_EQ(window->content()->widget().get_margin_top(), 0);

  const std::filesystem::path picture =
      std::filesystem::path(NB_BINARY_DIR) / "test-artifacts" / "main-window.png";
  std::filesystem::create_directories(picture.parent_path());
  EXPECT_TRUE(saveSnapshot(*window, picture));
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
        return !view->isLoading() && view->title() && view->title()->starts_with("Dashboard");
      },
      std::chrono::seconds(60)))
      << view->title().value_or("(no title)");
  EXPECT_EQ(view->url()->absoluteString(), service.baseURL() + "/pages/dashboard.html");
  runMainLoopUntil([] { return false; }, std::chrono::milliseconds(1500));

  const std::filesystem::path picture =
      std::filesystem::path(NB_BINARY_DIR) / "test-artifacts" / "main-window-dashboard.png";
  std::filesystem::create_directories(picture.parent_path());
  EXPECT_TRUE(saveSnapshot(*window, picture));
}

TEST_F(MainWindowTest, ADeepLinkBeforeTheWindowExistsShowsOnceItsPageViewIsMade) {
  auto link = URL::parse("nimbaro://stock-detail?ticker=NVDA");
  ASSERT_TRUE(link);
  WebState::shared().setWebView(nullptr);
  NimbaroApp::handleOpenURL(*link);
  openMainWindow();
  const std::shared_ptr<WebView> view = dashboardView();
  ASSERT_TRUE(view);
  ASSERT_TRUE(runMainLoopUntil([&] {
    return view->url() &&
           view->url()->absoluteString() == service.baseURL() + "/stock-detail?ticker=NVDA";
  }));
  EXPECT_FALSE(WebState::shared().pendingDeepLink());
}

}  // namespace
}  // namespace nb
