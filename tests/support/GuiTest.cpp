#include "support/GuiTest.hpp"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

namespace nb::test {

void GuiTest::initialiseToolkit() {
  static const bool ready = [] {
    if (!gtk_init_check()) return false;
    Gtk::init_gtkmm_internals();
    return true;
  }();
  ASSERT_TRUE(ready) << "GTK could not open a display; GUI tests run under tests/support/run-gui";
}

bool GuiTest::runMainLoopUntil(const std::function<bool()>& pred,
                               std::chrono::milliseconds timeout) {
  GMainContext* context = g_main_context_default();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A wake-up every few milliseconds so the deadline is seen even when nothing happens. It
  // runs below GTK's layout and redraw: at the default priority, a condition that takes longer
  // than the wake-up to check keeps the timer always due, and GLib then never runs the frame
  // clock, so nothing is ever laid out again.
  guint tick = g_timeout_add_full(
      G_PRIORITY_LOW, 10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  bool result = pred();
  while (!result && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(context, TRUE);
    result = pred();
  }
  g_source_remove(tick);
  return result;
}

void GuiTest::drainMainLoop() {
  GMainContext* context = g_main_context_default();
  while (g_main_context_iteration(context, FALSE)) {
  }
}

void GuiTest::SetUp() {
  initialiseToolkit();
  executor_ = std::make_unique<MainExecutor>();
  previousExecutor_ = currentMainExecutor();
  setMainExecutor(executor_.get());
}

void GuiTest::TearDown() {
  drainMainLoop();
  setMainExecutor(previousExecutor_);
  executor_.reset();
}

}  // namespace nb::test
