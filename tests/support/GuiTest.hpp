#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/async/MainExecutor.hpp"

typedef struct _GtkWidget GtkWidget;
namespace Gtk {
class Widget;
}

namespace nb::test {

// Fixture for tests with real GTK windows and web views (tests/gui/, run under a virtual
// display by tests/support/run-gui). GTK is initialised once per process; each test gets a
// MainExecutor on the default GLib main context, installed as the main executor.
//
// Waiting is always for a condition with a real-time limit — the engine works in other
// processes, so no virtual clock can drive it:
//   ASSERT_TRUE(runMainLoopUntil([&] { return view->title() == "Ready"; }));
class GuiTest : public ::testing::Test {
 public:
  // Initialises GTK (and gtkmm) once; a failure to open the display fails the test.
  static void initialiseToolkit();

  // Dispatches GLib main-context events until pred() holds or `timeout` of real time
  // passes. Returns pred()'s last value.
  [[nodiscard]] static bool runMainLoopUntil(
      const std::function<bool()>& pred,
      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Runs the main loop until the frame clock of `widget` (shown) has ticked `frames` times:
  // what changed before has then been laid out and drawn. False when it did not in `timeout`.
  [[nodiscard]] static bool settle(GtkWidget* widget, int frames = 3,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  [[nodiscard]] static bool settle(Gtk::Widget& widget, int frames = 3,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Dispatches the events that are ready now, without blocking.
  static void drainMainLoop();

 protected:
  void SetUp() override;
  void TearDown() override;

  MainExecutor& executor() { return *executor_; }

 private:
  std::unique_ptr<MainExecutor> executor_;
  Executor* previousExecutor_ = nullptr;
};

}  // namespace nb::test
