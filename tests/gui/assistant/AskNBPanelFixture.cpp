/*
 * Test fixture for the assistant panel, plus widget helpers. One local service serves the whole
 * suite and is reset before each test. SetUp builds a client on it, a fake page that answers the
 * panel's scripts, and a controller. The controller's factory builds each panel window and keeps a
 * raw pointer to it in `panel`. TearDown undoes this in reverse order and fails the test if the
 * toolkit logged anything.
 */
#include "gui/assistant/AskNBPanelFixture.hpp"

#include <filesystem>

#include "support/AskNBService.hpp"
#include "support/Screenshot.hpp"

namespace nb::test {

namespace {

using namespace std::chrono_literals;
using Answer = FakeWebView::Answer;

}  // namespace

std::string visibleText(Gtk::Widget& root) {
  std::string out;
  for (auto* label : findAll<Gtk::Label>(root)) {
    // Only drawable labels are counted, so hidden ones add nothing.
    if (label->is_drawable()) out += std::string(label->get_text()) + "\n";
  }
  return out;
}

void click(Gtk::Button* button) {
  ASSERT_TRUE(button);
  g_signal_emit_by_name(button->gobj(), "clicked");
}

Gtk::Button* buttonWithText(Gtk::Widget& root, const std::string& text) {
  for (auto* b : findAll<Gtk::Button>(root)) {
    for (auto* l : findAll<Gtk::Label>(*b)) {
      // The first drawable match in traversal order wins; a hidden button with the same text is
      // skipped.
      if (std::string(l->get_text()) == text && b->is_drawable()) return b;
    }
  }
  return nullptr;
}

std::optional<ScreenPoint> settledMiddle(Gtk::Widget& widget) {
  std::optional<ScreenPoint> last;
  int same = 0;
  // Runs once a frame. A zero width means the widget is not laid out yet, which counts as no point
  // and resets the run.
  const guint tick = widget.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    auto now = widget.get_width() > 0 ? screenMiddle(widget) : std::nullopt;
    same = now && now == last ? same + 1 : 0;
    last = now;
    return true;
  });
  // `same` reaches 3 only after four frames in a row with one unchanged point.
  const bool settled = GuiTest::runMainLoopUntil([&] { return same >= 3; });
  widget.remove_tick_callback(tick);
  // On timeout there is no settled point, even if `last` holds one.
  if (!settled) return std::nullopt;
  return last;
}

void AskNBPanelFixture::SetUpTestSuite() {
  service_ = std::make_unique<LocalService>();
}

void AskNBPanelFixture::TearDownTestSuite() {
  service_.reset();
}

void AskNBPanelFixture::SetUp() {
  GuiTest::SetUp();
  toolkitWarnings = std::make_unique<ToolkitWarnings>();
  std::filesystem::create_directories(test::artifactsDir("assistant"));
  // The service outlives each test, so its state from the previous test is cleared here.
  service_->reset();
  service_->setChatDelay(30ms);
  client = localServiceClient(*service_);
  page = FakeWebView::make();
  // Any script other than the active-ticker one gets the second string.
  page->setResponder([](const FakeWebView::Evaluation& e) -> std::optional<Answer> {
    if (e.script == AskNBPanelController::activeTickerScript) {
      return Answer::result(JSValue::string("nvda"));
    }
    return Answer::result(JSValue::string("user_2nbTestTrader"));
  });
  controller = std::make_unique<AskNBPanelController>(
      [this](const AskNBPanelController::PanelRequest& request) {
        auto window = std::make_unique<AskNBPanelWindow>(
            request,
            [this](const URL& url) {
              opened.push_back(url.absoluteString());
              return true;
            },
            makeDictation ? makeDictation() : nullptr);
        // The controller owns the window; `panel` only borrows it and is cleared in TearDown.
        panel = window.get();
        return std::unique_ptr<AskNBPanel>(std::move(window));
      },
      [this] { return page; }, std::make_shared<AskNBViewModel>(askNBService(*client)));
}

void AskNBPanelFixture::TearDown() {
  if (controller) controller->hide();
  // Drained while the controller still exists, so callbacks queued by hide() find it alive.
  drainMainLoop();
  controller.reset();
  panel = nullptr;
  drainMainLoop();
  // The client goes after the controller, whose view model holds a service built on it.
  client.reset();
  GuiTest::TearDown();
  EXPECT_TRUE(toolkitWarnings->messages().empty())
      << "the toolkit warned while the assistant was used:\n"
      << toolkitWarnings->text();
  toolkitWarnings.reset();
}

void AskNBPanelFixture::showPanel() {
  controller->toggle();
  waitUntilShown();
}

void AskNBPanelFixture::waitUntilShown() {
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->hasVisiblePanel(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return window().get_mapped(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return window().get_width() > 0; }));
}

void AskNBPanelFixture::ask(const std::string& question) {
  auto views = findAll<Gtk::TextView>(window());
  ASSERT_EQ(views.size(), 1u);
  views[0]->get_buffer()->set_text(question);
  // The binding updates the prompt at once, without a main-loop turn.
  EXPECT_EQ(model().prompt.get(), question) << "the field is bound to the prompt";
  panel->view().submit();
}

void AskNBPanelFixture::screenshot(const std::string& name) {
  drainMainLoop();
  ASSERT_TRUE(settle(window())) << "the panel is drawn";
  EXPECT_TRUE(saveScreenshot(window(), test::artifactsDir("assistant") / (name + ".png")));
}

void AskNBPanelFixture::screenshotScreen(const std::string& name) {
  drainMainLoop();
  if (window().get_mapped()) {
    ASSERT_TRUE(settle(window())) << "the panel is drawn";
  } else {
    // settle() needs a mapped window, so only the display is flushed.
    gdk_display_sync(window().get_display()->gobj());  // the panel is off the screen
  }
  auto image = captureScreen({0, 0}, 1920, 700);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->savePng(test::artifactsDir("assistant") / (name + ".png")));
}

}  // namespace nb::test
