// The assistant panel and the Ask NB settings pane in real GTK windows, against the local
// service: a question streams in, a chart chip opens its ticker, the session is saved, and a
// focus loss hides only the showing it belongs to. Many chart chips wrap inside the panel's
// width, a long answer keeps its end in view as it streams, and the shadow goes with the
// compositor.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/assistant/AskNBSettingsView.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "gui/assistant/AskNBPanelFixture.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/ui/FloatingPanel.hpp"
#include "support/ChildProcess.hpp"
#include "support/LocalService.hpp"
#include "support/OtherClient.hpp"
#include "support/Screenshot.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::buttonWithText;
using test::click;
using test::findAll;
using test::screenOrigin;
using test::screenPoint;
using test::ScreenPoint;
using test::visibleText;

// Frames pass until `value` stays the same over two of them: what grows or scrolls has come to
// rest. False when it still moves after a hundred.
bool comesToRest(Gtk::Widget& widget, const std::function<double()>& value) {
  for (int i = 0; i < 100; ++i) {
    const double before = value();
    if (!test::GuiTest::settle(widget, 2)) return false;
    if (value() == before) return true;
  }
  return false;
}

class AskNBPanelTest : public test::AskNBPanelFixture {
 protected:
  void standsCentredOverAnotherWindow(bool composited);
};

TEST_F(AskNBPanelTest, AQuestionStreamsInAndAChartChipOpensItsTicker) {
  showPanel();
  EXPECT_EQ(window().get_width(), AskNBView::width);
  EXPECT_EQ(model().ticker.get(), "NVDA");
  std::string shown = visibleText(window());
  EXPECT_NE(shown.find("Ask NB"), std::string::npos);
  EXPECT_NE(shown.find("Ask anything about a stock, ETF, or the market\u2026"), std::string::npos);
  EXPECT_NE(shown.find("Ctrl+S to save \u00b7 \u21a9 to send \u00b7 Esc to dismiss"),
            std::string::npos);
  screenshot("1-empty");

  // The service's pieces far apart: the reasoning stands alone a while before the answer.
  service_->setChatDelay(200ms);
  ask("How is NVDA doing?");
  EXPECT_TRUE(model().isStreaming.get());
  EXPECT_EQ(model().prompt.get(), "");
  ASSERT_TRUE(runMainLoopUntil([&] {
    return visibleText(window()).find("\U0001F4AD Reasoning\u2026") != std::string::npos;
  })) << "the reasoning shows while it streams";
  EXPECT_TRUE(model().answer.get().empty()) << "the reasoning comes before the answer";
  screenshot("2-reasoning");
  ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
  shown = visibleText(window());
  EXPECT_NE(shown.find("NVDA at a glance"), std::string::npos);
  EXPECT_NE(shown.find("(P/E > 40 & rising)"), std::string::npos) << "shown as text";
  EXPECT_EQ(shown.find("{{"), std::string::npos);
  EXPECT_NE(shown.find("\U0001F4AD Reasoning\n"), std::string::npos);
  EXPECT_NE(shown.find("FOLLOW UP"), std::string::npos);
  EXPECT_NE(shown.find("Compare NVDA with AMD"), std::string::npos);
  screenshot("3-answer");

  // The chips' rows: however narrow the width GTK grants them, at least their least height
  // (else the card's boxes lay them over the widgets below, and GTK warns of it).
  Gtk::Widget* chips = buttonWithText(window(), "Compare NVDA with AMD")->get_parent();
  ASSERT_TRUE(chips);
  int minWidth = 0, natWidth = 0, minHeight = 0, natHeight = 0, narrowHeight = 0, ignored = 0;
  chips->measure(Gtk::Orientation::HORIZONTAL, -1, minWidth, natWidth, ignored, ignored);
  chips->measure(Gtk::Orientation::VERTICAL, -1, minHeight, natHeight, ignored, ignored);
  chips->measure(Gtk::Orientation::VERTICAL, minWidth, narrowHeight, ignored, ignored, ignored);
  EXPECT_GE(minHeight, narrowHeight) << "at its least width " << minWidth;
  EXPECT_GE(natHeight, minHeight);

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

  service_->fail("/api/research/chat", {{"status", 503}, {"body", "maintenance"}, {"times", 1}});
  ask("And now?");
  ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
  ASSERT_TRUE(model().error.get());
  EXPECT_NE(visibleText(window()).find(*model().error.get()), std::string::npos);
  screenshot("5-error");

  // Hidden by its own dismissal and shown again: a fresh session in the same window, which
  // can be saved as a report of its own.
  controller->toggle();
  EXPECT_FALSE(controller->hasVisiblePanel());
  showPanel();
  EXPECT_TRUE(model().transcript.empty());
  EXPECT_EQ(visibleText(window()).find("FOLLOW UP"), std::string::npos);
  ASSERT_TRUE(runMainLoopUntil([&] { return buttonWithText(window(), "Save") != nullptr; }))
      << "a new session is not saved yet";
  save = buttonWithText(window(), "Save");
  EXPECT_FALSE(save->get_sensitive()) << "nothing to save yet";
  ask("What about AMD?");
  ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return save->get_sensitive(); }));
  click(save);
  ASSERT_TRUE(runMainLoopUntil([&] { return buttonWithText(window(), "Saved") != nullptr; }));
  reports = service_->state()["reports"];
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1]["title"], "Ask NB \u00b7 NVDA \u00b7 What about AMD?");
  screenshot("7-second-session-saved");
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

// The darkest of a 0xRRGGBB pixel's channels.
int darkest(std::uint32_t rgb) {
  return int(std::min({(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu}));
}

// The display is one monitor with the pointer on it and no desktop panels, and a white window
// of another application fills its top: the card stands centred on it, its top edge the inset
// below the monitor's top, every time it is shown. Where the display is composited the card
// casts a shadow on the window behind; where it is not, its edge is plain, with no margin of
// its window around it, and square corners. Neither has a title bar. Either way a click beside
// the card is a click elsewhere.
void AskNBPanelTest::standsCentredOverAnotherWindow(bool composited) {
  test::OtherClient behind("Behind the panel", {0, 0}, 1920, 1000, test::OtherClient::Focus::never);
  showPanel();
  Gtk::Window& window = panel->window();
  auto monitors = window.get_display()->get_monitors();
  ASSERT_EQ(monitors->get_n_items(), 1u);
  auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
  ASSERT_TRUE(monitor);
  Gdk::Rectangle frame;
  monitor->get_geometry(frame);
  const ScreenPoint expected{frame.get_x() + (frame.get_width() - AskNBView::width) / 2,
                             frame.get_y() + AskNBPanelWindow::topInset};
  // The card's outer edge, around its padding.
  Gtk::Widget& card = panel->view().widget();
  graphene_rect_t bounds{};
  const auto cardOrigin = [&]() -> std::optional<ScreenPoint> {
    if (!gtk_widget_compute_bounds(card.gobj(), card.gobj(), &bounds)) return std::nullopt;
    return screenPoint(card, bounds.origin.x, bounds.origin.y);
  };
  std::optional<ScreenPoint> origin;
  EXPECT_TRUE(runMainLoopUntil([&] { return (origin = cardOrigin()) == expected; }))
      << (origin ? ::testing::PrintToString(*origin) : "not on the screen");

  controller->toggle();
  showPanel();
  EXPECT_TRUE(runMainLoopUntil([&] { return (origin = cardOrigin()) == expected; }))
      << "shown again: " << (origin ? ::testing::PrintToString(*origin) : "not on the screen");
  ASSERT_TRUE(test::settledMiddle(card));
  if (!composited) {
    EXPECT_EQ(screenOrigin(window), expected) << "the window is the card, with no margin";
  }

  // The card's edges as the screen shows them, once the card is drawn there.
  ASSERT_TRUE(cardOrigin());
  const int width = int(bounds.size.width), height = int(bounds.size.height), margin = 60;
  EXPECT_EQ(width, AskNBView::width);
  std::optional<test::ScreenImage> image;
  EXPECT_TRUE(runMainLoopUntil([&] {
    image = test::captureScreen({expected.x - margin, expected.y - margin}, width + 2 * margin,
                                height + 2 * margin);
    return image && darkest(image->at(expected.x + width / 2, expected.y + height / 2)) < 0x40;
  })) << "the card is drawn";
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->savePng(test::artifactsDir("assistant") /
                             (composited ? "8-edge-composited.png" : "8-edge-plain.png")));
  const int middleX = expected.x + width / 2, middleY = expected.y + height / 2;
  const int bottom = expected.y + height;
  const std::uint32_t below = image->at(middleX, bottom + 3);
  const std::uint32_t beside = image->at(expected.x - 3, middleY);
  const std::uint32_t above = image->at(middleX, expected.y - 3);
  EXPECT_EQ(image->at(middleX, bottom + margin - 5), 0xFFFFFFu) << "the window behind";
  if (composited) {
    EXPECT_LT(darkest(below), 0xE0) << "a shadow under the card: " << std::hex << below;
    EXPECT_LT(darkest(beside), 0xF0) << "and beside it: " << std::hex << beside;
  } else {
    EXPECT_EQ(below, 0xFFFFFFu) << "no shadow and no margin under the card: " << std::hex << below;
    EXPECT_EQ(beside, 0xFFFFFFu) << "nor beside it: " << std::hex << beside;
    EXPECT_EQ(above, 0xFFFFFFu) << "nor a title bar above it: " << std::hex << above;
    EXPECT_NE(image->at(expected.x, expected.y), 0u) << "no black corner";
  }

  // A click just under the card, on its shadow, is one beside the panel.
  test::clickAt({middleX, bottom + 4});
  EXPECT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }))
      << "a click beside the card is one in another application";
}

TEST_F(AskNBPanelTest, StandsCentredBelowTheTopOfTheMonitor) {
  standsCentredOverAnotherWindow(false);
}

// The same with the window manager's compositor on.
TEST_F(AskNBPanelTest, StandsCentredWithAShadowUnderTheCompositor) {
  standsCentredOverAnotherWindow(true);
}

// An answer that names one, five and forty charts: the chips wrap into rows inside the card,
// as the follow-ups do, and the panel stays 720 wide and centred, its send button and hints
// on the screen.
TEST_F(AskNBPanelTest, ChartChipsWrapInsideThePanelsWidth) {
  showPanel();
  Gtk::Window& window = panel->window();
  Gtk::Widget& card = panel->view().widget();
  const int expectedX = (1920 - AskNBView::width) / 2;
  for (int count : {1, 5, 40}) {
    SCOPED_TRACE(std::to_string(count) + " chips");
    std::string answer = "Charts worth a look (" + std::to_string(count) + "):";
    std::vector<std::string> tickers;
    for (int i = 0; i < count; ++i) {
      const std::string ticker = std::string("Q") + char('A' + i / 26) + char('A' + i % 26) + "X";
      tickers.push_back(ticker);
      answer += " {{NBCHART:" + ticker + "|1M}}";
    }
    // A new answer each time.
    model().answer = "";
    drainMainLoop();
    model().answer = answer;
    // The chips are looked for once a frame: a search through forty chips takes longer than
    // the wait's wake-up interval (under the sanitizers), and run on every turn of the main
    // loop it would keep the frame clock, whose layout places the chips, from ever running.
    std::vector<Gtk::Button*> chips;
    bool allPlaced = false;
    const guint search = card.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
      chips.clear();
      for (const std::string& ticker : tickers) {
        if (auto* chip = buttonWithText(card, "Open " + ticker + " chart \u2192"))
          chips.push_back(chip);
      }
      allPlaced = chips.size() == tickers.size() && chips.back()->get_width() > 0;
      return true;
    });
    const bool placed = runMainLoopUntil([&] { return allPlaced; }, std::chrono::seconds(20));
    card.remove_tick_callback(search);
    ASSERT_TRUE(placed) << chips.size() << " chips shown";
    ASSERT_TRUE(test::settledMiddle(card));
    EXPECT_EQ(window.get_width(), AskNBView::width);
    // The card's content, inside its margin: the chips stand there.
    const float inner = float(card.get_width());
    std::set<int> rows;
    for (Gtk::Button* chip : chips) {
      graphene_rect_t b{};
      ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(chip->gobj()), card.gobj(), &b));
      EXPECT_GE(b.origin.x, 0.0f);
      EXPECT_LE(b.origin.x + b.size.width, inner) << "inside the card";
      rows.insert(int(b.origin.y));
    }
    if (count == 40) {
      EXPECT_GT(rows.size(), 3u) << "forty chips wrap into rows";
    } else if (count == 1) {
      EXPECT_EQ(rows.size(), 1u);
    }
    // The send button and the hints stay on the screen, the card centred on it.
    auto* hint = test::findAll<Gtk::Label>(card).back();
    ASSERT_TRUE(hint);
    auto hintPoint = screenPoint(*hint, hint->get_width(), 0);
    ASSERT_TRUE(hintPoint);
    EXPECT_LE(hintPoint->x, 1920);
    // The card's outer edge, around its margin.
    graphene_rect_t edge{};
    ASSERT_TRUE(gtk_widget_compute_bounds(card.gobj(), card.gobj(), &edge));
    auto origin = screenPoint(card, edge.origin.x, edge.origin.y);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->x, expectedX) << "centred";
    EXPECT_EQ(int(edge.size.width), AskNBView::width);
  }
  screenshot("9-forty-chart-chips");
  screenshotScreen("9-forty-chart-chips-screen");
}

// A long answer streams in: the answer area keeps its end in view; once the user has scrolled
// up it stays where the user put it, and scrolling back to the end follows the answer again.
TEST_F(AskNBPanelTest, ALongAnswerKeepsItsEndInViewUntilTheUserScrollsAway) {
  showPanel();
  Gtk::ScrolledWindow* area = nullptr;
  for (auto* scroll : findAll<Gtk::ScrolledWindow>(window())) {
    if (scroll->has_css_class("asknb-answer")) area = scroll;
  }
  ASSERT_TRUE(area);
  auto adjustment = area->get_vadjustment();
  const auto atEnd = [&] {
    return adjustment->get_upper() > adjustment->get_page_size() + 100 &&
           adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
  };
  std::string answer;
  int paragraph = 0;
  const auto streamParagraphs = [&](int n) {
    const double height = adjustment->get_upper();
    for (int i = 0; i < n; ++i, ++paragraph) {
      answer += "Paragraph " + std::to_string(paragraph) +
                ": the signal held through the session while volume stayed near its average.\n\n";
      model().answer = answer;
      drainMainLoop();
    }
    // The view draws the pieces on an idle turn and the area takes their height on a frame.
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > height; }))
        << "the area grows with the answer";
    ASSERT_TRUE(settle(*area)) << "the area is drawn";
  };
  model().isStreaming = true;
  streamParagraphs(30);
  EXPECT_TRUE(runMainLoopUntil(atEnd))
      << "the end is in view: " << adjustment->get_value() << " + " << adjustment->get_page_size()
      << " of " << adjustment->get_upper();
  screenshot("10-long-answer-end");

  // The user scrolls up with the wheel over the answer.
  const auto middle = test::settledMiddle(*area);
  ASSERT_TRUE(middle);
  test::xdotool("mousemove --sync " + std::to_string(middle->x) + " " + std::to_string(middle->y) +
                " click --repeat 3 --delay 30 4");
  ASSERT_TRUE(runMainLoopUntil([&] { return !atEnd(); })) << "scrolled up";
  ASSERT_TRUE(comesToRest(*area, [&] { return adjustment->get_value(); }))
      << "the wheel's scrolling comes to rest";
  const double kept = adjustment->get_value();
  streamParagraphs(10);
  EXPECT_EQ(adjustment->get_value(), kept) << "the answer stays where the user put it";

  // Back at the end, the answer is followed again.
  test::xdotool("click --repeat 60 --delay 10 5");
  ASSERT_TRUE(runMainLoopUntil(atEnd)) << "scrolled back to the end";
  streamParagraphs(10);
  EXPECT_TRUE(runMainLoopUntil(atEnd))
      << "followed again: " << adjustment->get_value() << " + " << adjustment->get_page_size()
      << " of " << adjustment->get_upper();
  model().isStreaming = false;
}

// The compositor stops while the application runs (the window manager is replaced by one
// that does not composite, as turning compositing off in its settings does), and starts again:
// the panel loses its shadow and the shadow's margin with it, so no black frame stands around
// the card where the shadow was, and gets them back; the card stays centred below the top.
TEST_F(AskNBPanelTest, TheShadowGoesAndComesBackWithTheCompositorUnderTheCompositor) {
  test::OtherClient behind("Behind the panel", {0, 0}, 1920, 1000, test::OtherClient::Focus::never);
  ASSERT_TRUE(test::compositingManagerRuns());
  showPanel();
  Gtk::Window& window = panel->window();
  EXPECT_TRUE(window.has_css_class(FloatingPanel::compositedClass));
  Gtk::Widget& card = panel->view().widget();
  const test::ScreenPoint expected{(1920 - AskNBView::width) / 2, AskNBPanelWindow::topInset};
  // The card's outer edge, around its margin.
  graphene_rect_t bounds{};
  const auto cardOrigin = [&]() -> std::optional<ScreenPoint> {
    if (!gtk_widget_compute_bounds(card.gobj(), card.gobj(), &bounds)) return std::nullopt;
    return screenPoint(card, bounds.origin.x, bounds.origin.y);
  };
  ASSERT_TRUE(runMainLoopUntil([&] { return cardOrigin() == expected; }));

  // The window manager replaced by one with its compositor off or on; the panel shown again
  // where the new window manager hid it (taking the windows on, it may take the keyboard from
  // the panel, which hides it: the user calls it up again). Gives a picture of the card's
  // surroundings once the card stands where it belongs and is drawn.
  std::vector<std::unique_ptr<test::ChildProcess>> windowManagers;
  const auto turnCompositor = [&](bool on, const std::string& picture) {
    test::ChildProcess::Options options;
    options.arguments = {"--replace", on ? "--compositor=on" : "--compositor=off",
                         "--sm-client-disable"};
    windowManagers.push_back(std::make_unique<test::ChildProcess>("/usr/bin/xfwm4", options));
    std::optional<test::ScreenImage> image;
    const bool compositing = runMainLoopUntil([&] { return test::compositingManagerRuns() == on; },
                                              std::chrono::seconds(20));
    EXPECT_TRUE(compositing) << windowManagers.back()->standardError();
    if (!compositing) return image;
    // The new window manager has taken the windows on (it lists the one behind the panel).
    EXPECT_TRUE(runMainLoopUntil([&] { return test::clientNamed("Behind the panel").has_value(); }))
        << windowManagers.back()->standardError();
    // The panel takes the compositor's change in before it is called up again: one called up
    // while its margin is still the old one stands where that margin put it.
    EXPECT_TRUE(runMainLoopUntil([&] {
      return window.has_css_class(FloatingPanel::compositedClass) == on;
    })) << "the panel follows the compositor";
    if (!controller->hasVisiblePanel()) showPanel();
    std::optional<test::ScreenPoint> origin;
    EXPECT_TRUE(runMainLoopUntil([&] { return (origin = cardOrigin()) == expected; }))
        << (origin ? ::testing::PrintToString(*origin) : "not on the screen");
    if (!test::settledMiddle(card) || !cardOrigin()) return image;
    const int width = int(bounds.size.width), height = int(bounds.size.height), margin = 60;
    EXPECT_TRUE(runMainLoopUntil([&] {
      image = test::captureScreen({expected.x - margin, expected.y - margin}, width + 2 * margin,
                                  height + 2 * margin);
      return image && darkest(image->at(expected.x + width / 2, expected.y + height / 2)) < 0x40;
    })) << "the card is drawn";
    if (image) {
      EXPECT_TRUE(image->savePng(test::artifactsDir("assistant") / picture));
    }
    return image;
  };
  const auto around = [&](const test::ScreenImage& image) {
    const int width = int(bounds.size.width), height = int(bounds.size.height);
    const int middleX = expected.x + width / 2, middleY = expected.y + height / 2;
    const int bottom = expected.y + height;
    return std::vector<std::pair<const char*, std::uint32_t>>{
        {"below", image.at(middleX, bottom + 3)},
        {"far below", image.at(middleX, bottom + 20)},
        {"beside", image.at(expected.x - 3, middleY)},
        {"far beside", image.at(expected.x - 20, middleY)},
        {"above", image.at(middleX, expected.y - 3)}};
  };

  const auto plain = turnCompositor(false, "11-compositor-stopped.png");
  ASSERT_TRUE(plain);
  for (const auto& [where, pixel] : around(*plain)) {
    EXPECT_EQ(pixel, 0xFFFFFFu) << where
                                << " the card: the window behind, not a frame: " << std::hex
                                << pixel;
  }
  EXPECT_NE(plain->at(expected.x, expected.y), 0u) << "no black corner";

  const auto shadowed = turnCompositor(true, "11-compositor-started-again.png");
  ASSERT_TRUE(shadowed);
  const auto pixels = around(*shadowed);
  EXPECT_LT(darkest(pixels[0].second), 0xE0)
      << "a shadow under the card again: " << std::hex << pixels[0].second;
  EXPECT_LT(darkest(pixels[2].second), 0xF0) << "and beside it: " << std::hex << pixels[2].second;
}

TEST_F(AskNBPanelTest, TheSettingsPaneDrivesTheHotkeyAndTheLauncher) {
  SettingsStore settings(DefaultsSuite::open("asknb-pane-gui-" + UUID::random().uuidString()));
  int registered = 0, unregistered = 0;
  AskNBSettingsModel::Hotkey hotkey{
      [&] { return ++registered, true; }, [&] { ++unregistered; }, {}};
  AskNBSettingsView pane(settings, hotkey, controller.get());
  Gtk::Window host;
  host.set_child(pane.widget());
  host.set_default_size(560, 520);
  host.present();
  ASSERT_TRUE(runMainLoopUntil([&] { return host.get_width() > 0; }));
  const std::string shown = visibleText(host);
  for (const char* text :
       {"Global Hotkey", "Enable Shift+Ctrl+Space launcher", "Reset Default", "Try It",
        "Open Ask NB launcher now", "Notes",
        "\u2022 Each Ask NB session counts against your monthly AI token budget \u2014 same as the "
        "in-app Research chat."}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text;
  }
  Gtk::Button* reset = buttonWithText(host, "Reset Default");
  ASSERT_TRUE(reset);
  EXPECT_FALSE(reset->get_sensitive()) << "the default combination is stored";
  ASSERT_TRUE(settle(host)) << "the pane is drawn";
  EXPECT_TRUE(test::saveScreenshot(host, test::artifactsDir("assistant") / "6-settings-pane.png"));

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

// The compositor places the windows on Wayland: the panel opens transient for the window it
// stands over, which the compositor places it on, not at a corner or an edge of the screen.
TEST_F(AskNBPanelTest, OpensOverTheWindowItStandsForOnWayland) {
  ASSERT_FALSE(FloatingPanel::clientPlacesWindows()) << "this case runs on a Wayland desktop";
  Gtk::Window main;
  main.set_title("Nimbaro");
  main.set_default_size(1100, 760);
  main.present();
  ASSERT_TRUE(runMainLoopUntil([&] { return main.get_mapped() && main.get_width() > 0; }));
  showPanel();
  EXPECT_EQ(window().get_transient_for(), &main);
  EXPECT_TRUE(test::saveDesktopScreenshot(test::artifactsDir("assistant") / "wayland-panel.png"));
  // Toggled off and on again: the same.
  controller->toggle();
  EXPECT_FALSE(controller->hasVisiblePanel());
  showPanel();
  EXPECT_EQ(window().get_transient_for(), &main);
  controller->toggle();
  main.set_visible(false);
}

// Sway takes the keyboard from the focused window whenever the seat's keyboards change: a
// typing tool's virtual keyboard comes for each run and goes at its end, while the panel stays
// the activated window. The panel stays shown and what the tool typed is in its question
// field; the focus moving to another window still hides it.
TEST_F(AskNBPanelTest, ATypingToolTypesIntoThePanelUnderSway) {
  ASSERT_FALSE(FloatingPanel::clientPlacesWindows()) << "this case runs on a Wayland desktop";
  Gtk::Window main;
  main.set_title("Nimbaro");
  main.present();
  ASSERT_TRUE(runMainLoopUntil([&] { return main.get_mapped() && main.is_active(); }));
  showPanel();
  ASSERT_TRUE(runMainLoopUntil([&] { return window().is_active(); }));
  const auto run = [&](const std::string& program, const std::string& argument) {
    test::ChildProcess tool(program, {{argument}, {}, {}});
    std::optional<int> status;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
          status = tool.waitForExit(0ms);
          return !tool.running();
        },
        20s));
    EXPECT_EQ(status, std::optional<int>(0)) << program << ": " << tool.standardError();
  };
  for (const std::string text : {"is nvda", " a buy"}) {
    run("/usr/bin/wtype", text);
    // The keyboard comes back to the panel once the tool's has gone.
    EXPECT_TRUE(runMainLoopUntil([&] { return window().is_active(); }, 10s));
    drainMainLoop();
    ASSERT_TRUE(controller->hasVisiblePanel()) << "after typing \"" << text << "\"";
  }
  EXPECT_EQ(model().prompt.get(), "is nvda a buy");
  EXPECT_FALSE(main.is_active());

  run("/usr/bin/swaymsg", "[title=\"^Nimbaro$\"] focus");
  EXPECT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }, 10s));
  EXPECT_TRUE(runMainLoopUntil([&] { return main.is_active(); }, 10s));
  main.set_visible(false);
}

TEST_F(AskNBPanelTest, ThePaneSaysWhereTheDesktopGivesNoHotkeyAndNamesTheCommand) {
  SettingsStore settings(DefaultsSuite::open("asknb-pane-none-" + UUID::random().uuidString()));
  Published<bool> unavailable{false};
  AskNBSettingsModel::Hotkey hotkey{[] { return true; }, [] {},
                                    [&]() -> Published<bool>& { return unavailable; }};
  AskNBSettingsView pane(settings, hotkey, controller.get());
  Gtk::Window host;
  host.set_child(pane.widget());
  host.set_default_size(560, 520);
  host.present();
  ASSERT_TRUE(runMainLoopUntil([&] { return host.get_width() > 0; }));
  const std::string caption(AskNBSettingsModel::hotkeyCaption);
  EXPECT_NE(visibleText(host).find(caption), std::string::npos);
  EXPECT_EQ(visibleText(host).find("nimbaro --toggle-ask-nb"), std::string::npos);

  // The desktop refused the key (or has no global shortcuts): one line says so and names the
  // command; the promise of a key pressed from anywhere goes.
  unavailable = true;
  const std::string shown = visibleText(host);
  EXPECT_EQ(shown.find(caption), std::string::npos);
  EXPECT_NE(shown.find(std::string(AskNBSettingsModel::hotkeyUnavailableNote)), std::string::npos);
  EXPECT_NE(shown.find("\u201cnimbaro --toggle-ask-nb\u201d"), std::string::npos);
  ASSERT_TRUE(settle(host)) << "the pane is drawn";
  EXPECT_TRUE(test::saveScreenshot(host, test::artifactsDir("assistant") / "6-pane-no-hotkey.png"));
  unavailable = false;
  EXPECT_NE(visibleText(host).find(caption), std::string::npos);
  host.set_visible(false);
}

}  // namespace
}  // namespace nb
