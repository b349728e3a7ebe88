#pragma once

// The assistant panel in a real GTK window, its model on the local service and its page a
// fake dashboard view: what the assistant's GUI tests share, with the helpers that find and
// press the panel's widgets and read where its window stands on the X screen.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "platform/web/FakeWebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"
#include "support/ToolkitWarnings.hpp"
#include "support/WidgetTree.hpp"
#include "support/XScreen.hpp"

namespace nb::test {

// The texts of the visible labels under `root`, one a line.
std::string visibleText(Gtk::Widget& root);
// A click, delivered at once (activate() would press the button for a moment first).
void click(Gtk::Button* button);
// The drawn button under `root` that carries a label with exactly this text.
Gtk::Button* buttonWithText(Gtk::Widget& root, const std::string& text);
// Where the middle of the widget is on the screen once its window has settled: the same on
// several frames in a row (a window that follows its content's height lays it out again
// after every change).
std::optional<ScreenPoint> settledMiddle(Gtk::Widget& widget);

class AskNBPanelFixture : public GuiTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  AskNBViewModel& model() { return controller->viewModel(); }
  Gtk::Window& window() { return panel->window(); }

  // Toggles the panel on through the controller and waits until it is on the screen.
  void showPanel();
  // Waits until the panel's window is on the screen with its width.
  void waitUntilShown();
  // Types into the question field and presses the send button.
  void ask(const std::string& question);
  void screenshot(const std::string& name);
  // The top of the screen as the display shows it, the panel and what stands over or beside it.
  void screenshotScreen(const std::string& name);

  static inline std::unique_ptr<LocalService> service_;
  // The toolkit's criticals and warnings: a test fails on any.
  std::unique_ptr<ToolkitWarnings> toolkitWarnings;
  std::unique_ptr<APIClient> client;
  std::shared_ptr<FakeWebView> page;
  std::unique_ptr<AskNBPanelController> controller;
  AskNBPanelWindow* panel = nullptr;
  // The chart links the view opened.
  std::vector<std::string> opened;
  // Makes the panel's dictation when set before the panel is first shown; the system's
  // otherwise.
  std::function<std::unique_ptr<SpeechDictation>()> makeDictation;
};

}  // namespace nb::test
