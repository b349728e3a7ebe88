#include "support/GuiTest.hpp"

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/widget.h>

#include "support/ToolkitWarnings.hpp"

namespace nb::test {

void GuiTest::initialiseToolkit() {
  static const bool ready = [] {
    ToolkitWarnings::failTestsOnThem();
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

bool GuiTest::settle(GtkWidget* widget, int frames, std::chrono::milliseconds timeout) {
  if (!widget || !gtk_widget_get_mapped(widget)) return false;
  int ticks = 0;
  // A tick callback also keeps the clock running while nothing else asks it for frames.
  const guint callback = gtk_widget_add_tick_callback(
      widget,
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &ticks, nullptr);
  const bool ticked = runMainLoopUntil([&] { return ticks >= frames; }, timeout);
  gtk_widget_remove_tick_callback(widget, callback);
  return ticked;
}

bool GuiTest::settle(Gtk::Widget& widget, int frames, std::chrono::milliseconds timeout) {
  return settle(widget.gobj(), frames, timeout);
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
