// The assistant panel and the Ask NB settings pane in real GTK windows, against the local
// service: a question streams in, a chart chip opens its ticker, the session is saved, and a
// focus loss hides only the showing it belongs to.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/assistant/AskNBSettingsView.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/shell/SettingsStore.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/web/FakeWebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"

// After gtkmm: Xlib's macros break glibmm's headers.
#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::GuiTest;
using Answer = FakeWebView::Answer;

const std::filesystem::path kArtifacts =
    std::filesystem::path(NB_BINARY_DIR) / "gui-artifacts" / "assistant";

template <class T>
void collect(Gtk::Widget& root, std::vector<T*>& out) {
  if (auto* w = dynamic_cast<T*>(&root)) out.push_back(w);
  for (Gtk::Widget* c = root.get_first_child(); c; c = c->get_next_sibling()) collect(*c, out);
}
template <class T>
std::vector<T*> findAll(Gtk::Widget& root) {
  std::vector<T*> out;
  collect(root, out);
  return out;
}
// The texts of the visible labels under `root`.
std::string visibleText(Gtk::Widget& root) {
  std::string out;
  for (auto* label : findAll<Gtk::Label>(root)) {
    if (label->is_drawable()) out += std::string(label->get_text()) + "\n";
  }
  return out;
}
// A click, delivered at once (activate() would press the button for a moment first).
void click(Gtk::Button* button) {
  ASSERT_TRUE(button);
  g_signal_emit_by_name(button->gobj(), "clicked");
}

Gtk::Button* buttonWithText(Gtk::Widget& root, const std::string& text) {
  for (auto* b : findAll<Gtk::Button>(root)) {
    for (auto* l : findAll<Gtk::Label>(*b)) {
      if (std::string(l->get_text()) == text && b->is_drawable()) return b;
    }
  }
  return nullptr;
}

struct ScreenPoint {
  int x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ScreenPoint& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

// Where the window's top-left corner is on the screen, as the X server has it.
std::optional<ScreenPoint> screenOrigin(Gtk::Window& window) {
  auto surface = window.get_surface();
  if (!surface || !GDK_IS_X11_SURFACE(surface->gobj())) return std::nullopt;
  Display* display = GDK_SURFACE_XDISPLAY(surface->gobj());
  ::Window child = 0;
  ScreenPoint p;
  if (!XTranslateCoordinates(display, GDK_SURFACE_XID(surface->gobj()), DefaultRootWindow(display),
                             0, 0, &p.x, &p.y, &child)) {
    return std::nullopt;
  }
  return p;
}

class AskNBPanelTest : public GuiTest {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<test::LocalService>(); }
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    GuiTest::SetUp();
    std::filesystem::create_directories(kArtifacts);
    service_->reset();
    service_->setChatDelay(30ms);
    client = std::make_unique<APIClient>(
        std::make_shared<URLSession>(APIClient::makeSessionConfiguration()), service_->baseURL(),
        [] { return std::shared_ptr<WebView>(); });
    client->cachedToken = service_->token();
    AskNBViewModel::Service s;
    s.stream = [this](AskNBViewModel::Body body) {
      return client->stream(std::string(AskNBViewModel::chatPath), std::move(body));
    };
    s.postReport = [this](SaveReportRequest request) {
      return client->post<SaveReportResponse>(std::string(AskNBViewModel::reportsPath),
                                              std::move(request));
    };
    page = FakeWebView::make();
    page->setResponder([](const FakeWebView::Evaluation& e) -> std::optional<Answer> {
      if (e.script == AskNBPanelController::activeTickerScript) {
        return Answer::result(JSValue::string("nvda"));
      }
      return Answer::result(JSValue::string("user_2nbTestTrader"));
    });
    controller = std::make_unique<AskNBPanelController>(
        [this](const AskNBPanelController::PanelRequest& request) {
          auto window = std::make_unique<AskNBPanelWindow>(request, [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
          });
          panel = window.get();
          return std::unique_ptr<AskNBPanel>(std::move(window));
        },
        [this] { return page; }, std::make_shared<AskNBViewModel>(s));
  }
  void TearDown() override {
    controller->hide();
    drainMainLoop();
    controller.reset();
    drainMainLoop();
    client.reset();
    GuiTest::TearDown();
  }

  AskNBViewModel& model() { return controller->viewModel(); }
  Gtk::Window& window() { return panel->window(); }

  void showPanel() {
    controller->toggle();
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->hasVisiblePanel(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return window().get_mapped(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return window().get_width() > 0; }));
  }
  // Types into the question field and presses the send button.
  void ask(const std::string& question) {
    auto views = findAll<Gtk::TextView>(window());
    ASSERT_EQ(views.size(), 1u);
    views[0]->get_buffer()->set_text(question);
    EXPECT_EQ(model().prompt.get(), question) << "the field is bound to the prompt";
    panel->view().submit();
  }
  void screenshot(const std::string& name) {
    drainMainLoop();
    runMainLoopUntil([] { return false; }, 150ms);
    EXPECT_TRUE(test::saveScreenshot(window(), kArtifacts / (name + ".png")));
  }

  static inline std::unique_ptr<test::LocalService> service_;
  std::unique_ptr<APIClient> client;
  std::shared_ptr<FakeWebView> page;
  std::unique_ptr<AskNBPanelController> controller;
  AskNBPanelWindow* panel = nullptr;
  std::vector<std::string> opened;
};

TEST_F(AskNBPanelTest, AQuestionStreamsInAndAChartChipOpensItsTicker) {
  showPanel();
  EXPECT_EQ(window().get_width(), AskNBView::width);
  EXPECT_FALSE(window().get_decorated());
  EXPECT_EQ(model().ticker.get(), "NVDA");
  std::string shown = visibleText(window());
  EXPECT_NE(shown.find("Ask NB"), std::string::npos);
  EXPECT_NE(shown.find("Ask anything about a stock, ETF, or the market\u2026"), std::string::npos);
  EXPECT_NE(shown.find("Ctrl+S to save \u00b7 \u21a9 to send \u00b7 Esc to dismiss"),
            std::string::npos);
  screenshot("1-empty");

  ask("How is NVDA doing?");
  EXPECT_TRUE(model().isStreaming.get());
  EXPECT_EQ(model().prompt.get(), "");
  ASSERT_TRUE(runMainLoopUntil([&] { return !model().thinking.get().empty(); }));
  if (model().answer.get().empty()) {
    EXPECT_NE(visibleText(window()).find("\U0001F4AD Reasoning\u2026"), std::string::npos);
    screenshot("2-reasoning");
  }
  ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
  shown = visibleText(window());
  EXPECT_NE(shown.find("NVDA at a glance"), std::string::npos);
  EXPECT_NE(shown.find("(P/E > 40 & rising)"), std::string::npos) << "shown as text";
  EXPECT_EQ(shown.find("{{"), std::string::npos);
  EXPECT_NE(shown.find("\U0001F4AD Reasoning\n"), std::string::npos);
  EXPECT_NE(shown.find("FOLLOW UP"), std::string::npos);
  EXPECT_NE(shown.find("Compare NVDA with AMD"), std::string::npos);
  screenshot("3-answer");

  Gtk::Button* chip = buttonWithText(window(), "Open AMD chart \u2192");
  ASSERT_TRUE(chip);
  ASSERT_TRUE(buttonWithText(window(), "Open NVDA chart \u2192"));
  click(chip);
  EXPECT_EQ(opened, (std::vector<std::string>{"nimbaro://stock-detail?ticker=AMD"}));
  ASSERT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }))
      << "the chip hides the panel";
}

TEST_F(AskNBPanelTest, TheSessionIsSavedAndFailuresShowTheirLine) {
  showPanel();
  Gtk::Button* save = buttonWithText(window(), "Save");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->get_sensitive()) << "nothing to save yet";
  ask("How is NVDA doing?");
  ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return save->get_sensitive(); }));
  click(save);
  ASSERT_TRUE(runMainLoopUntil([&] { return buttonWithText(window(), "Saved") != nullptr; }));
  EXPECT_FALSE(buttonWithText(window(), "Saved")->get_sensitive());
  auto reports = service_->state()["reports"];
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["title"], "Ask NB \u00b7 NVDA \u00b7 How is NVDA doing?");
  EXPECT_EQ(reports[0]["messages"].size(), 2u);
  screenshot("4-saved");

  service_->failWithStatus("/api/research/chat", 503, "maintenance");
  ask("And now?");
  ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
  ASSERT_TRUE(model().error.get());
  EXPECT_NE(visibleText(window()).find(*model().error.get()), std::string::npos);
  screenshot("5-error");

  // Hidden by its own dismissal and shown again: a fresh session in the same window.
  controller->toggle();
  EXPECT_FALSE(controller->hasVisiblePanel());
  showPanel();
  EXPECT_TRUE(model().transcript.empty());
  EXPECT_EQ(visibleText(window()).find("FOLLOW UP"), std::string::npos);
}

// Hidden and shown again before the display server has reported that the hidden window lost
// the focus: that late report belongs to the earlier showing, and the new one stays shown
// until it loses the focus itself.
TEST_F(AskNBPanelTest, AQuickReshowOutlivesTheEarlierShowingsFocusLoss) {
  showPanel();
  ASSERT_TRUE(runMainLoopUntil([&] { return window().is_active(); }));
  controller->hide();
  panel->present();  // at once, before the hidden window's focus loss has been read
  ASSERT_TRUE(runMainLoopUntil([&] { return window().is_active() && window().get_width() > 0; }));
  drainMainLoop();
  EXPECT_TRUE(controller->hasVisiblePanel());
  EXPECT_EQ(window().get_width(), AskNBView::width);

  // Its own focus loss still hides it.
  Gtk::Window other;
  other.present();
  EXPECT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }));
  other.set_visible(false);
}

// The display is one monitor with the pointer on it and no desktop panels: the panel stands
// centred on it, its top edge the inset below the monitor's top, every time it is shown.
TEST_F(AskNBPanelTest, StandsCentredBelowTheTopOfTheMonitor) {
  showPanel();
  auto monitors = window().get_display()->get_monitors();
  ASSERT_EQ(monitors->get_n_items(), 1u);
  auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
  ASSERT_TRUE(monitor);
  Gdk::Rectangle frame;
  monitor->get_geometry(frame);
  const ScreenPoint expected{frame.get_x() + (frame.get_width() - AskNBView::width) / 2,
                             frame.get_y() + AskNBPanelWindow::topInset};
  std::optional<ScreenPoint> origin;
  EXPECT_TRUE(runMainLoopUntil([&] { return (origin = screenOrigin(window())) == expected; }))
      << (origin ? ::testing::PrintToString(*origin) : "not on the screen");

  controller->toggle();
  showPanel();
  EXPECT_TRUE(runMainLoopUntil([&] { return (origin = screenOrigin(window())) == expected; }))
      << "shown again: " << (origin ? ::testing::PrintToString(*origin) : "not on the screen");
}

TEST_F(AskNBPanelTest, TheSettingsPaneDrivesTheHotkeyAndTheLauncher) {
  SettingsStore settings(DefaultsSuite::open("asknb-pane-gui-" + UUID::random().uuidString()));
  int registered = 0, unregistered = 0;
  AskNBSettingsModel::Hotkey hotkey{[&] { return ++registered, true; }, [&] { ++unregistered; }};
  AskNBSettingsView pane(settings, hotkey, controller.get());
  Gtk::Window host;
  host.set_child(pane.widget());
  host.set_default_size(560, 520);
  host.present();
  ASSERT_TRUE(runMainLoopUntil([&] { return host.get_width() > 0; }));
  const std::string shown = visibleText(host);
  for (const char* text :
       {"Global Hotkey", "Enable Ctrl+Shift+Space launcher", "Reset Default", "Try It",
        "Open Ask NB launcher now", "Notes",
        "\u2022 Each Ask NB session counts against your monthly AI token budget \u2014 same as the "
        "in-app Research chat."}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text;
  }
  Gtk::Button* reset = buttonWithText(host, "Reset Default");
  ASSERT_TRUE(reset);
  EXPECT_FALSE(reset->get_sensitive()) << "the default combination is stored";
  runMainLoopUntil([] { return false; }, 150ms);
  EXPECT_TRUE(test::saveScreenshot(host, kArtifacts / "6-settings-pane.png"));

  auto switches = findAll<Gtk::Switch>(host);
  ASSERT_EQ(switches.size(), 1u);
  switches[0]->set_active(false);
  EXPECT_EQ(unregistered, 1);
  EXPECT_FALSE(settings.globalHotkeyEnabled.get());
  settings.globalHotkeyKeyCode = 36;
  EXPECT_TRUE(reset->get_sensitive());
  click(reset);
  EXPECT_EQ(settings.globalHotkeyKeyCode.get(), 49);
  EXPECT_EQ(settings.globalHotkeyModifiers.get(), 768);
  EXPECT_EQ(registered, 0) << "off: the reset does not register";
  switches[0]->set_active(true);
  EXPECT_EQ(registered, 1);

  click(buttonWithText(host, "Open Ask NB launcher now"));
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->hasVisiblePanel(); }));
  click(buttonWithText(host, "Open Ask NB launcher now"));
  EXPECT_FALSE(controller->hasVisiblePanel());
  host.set_visible(false);
}

}  // namespace
}  // namespace nb
