#include "support/Screenshot.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "support/ChildProcess.hpp"
#include "support/GuiTest.hpp"
#include "support/TempDir.hpp"

namespace nb::test {

namespace {

template <class T>
struct Unref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};

struct NodeUnref {
  void operator()(GskRenderNode* n) const {
    if (n) gsk_render_node_unref(n);
  }
};

}  // namespace

bool saveScreenshot(Gtk::Widget& widget, const std::filesystem::path& file) {
  GtkWidget* w = widget.gobj();
  // The paintable keeps the last frame the widget drew. The widget's own drawing is dropped
  // whenever it is about to change (a window that is still settling its size), so a paintable
  // made at that moment alone would have nothing to show.
  std::unique_ptr<GdkPaintable, Unref<GdkPaintable>> paintable(gtk_widget_paintable_new(w));
  int width = 0;
  int height = 0;
  const auto drawing = [&]() -> std::unique_ptr<GskRenderNode, NodeUnref> {
    width = gtk_widget_get_width(w);
    height = gtk_widget_get_height(w);
    if (width <= 0 || height <= 0) return nullptr;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
    return std::unique_ptr<GskRenderNode, NodeUnref>(gtk_snapshot_free_to_node(snapshot));
  };

  // A few frames, so that what changed last has been laid out and drawn.
  int frames = 0;
  const guint tick = gtk_widget_add_tick_callback(
      w,
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &frames, nullptr);
  std::unique_ptr<GskRenderNode, NodeUnref> node;
  const bool drawn = GuiTest::runMainLoopUntil(
      [&] {
        if (frames < 4) return false;
        node = drawing();
        return node != nullptr;
      },
      std::chrono::seconds(5));
  gtk_widget_remove_tick_callback(w, tick);

  GtkNative* native = gtk_widget_get_native(w);
  if (!drawn || !node || !native) return false;
  GskRenderer* renderer = gtk_native_get_renderer(native);
  if (!renderer) return false;
  graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  std::unique_ptr<GdkTexture, Unref<GdkTexture>> texture(
      gsk_renderer_render_texture(renderer, node.get(), &bounds));
  if (!texture) return false;
  std::filesystem::create_directories(file.parent_path());
  return gdk_texture_save_to_png(texture.get(), file.c_str());
}

std::filesystem::path artifactsDir(const std::string& area) {
  return std::filesystem::path(NB_BINARY_DIR) / "gui-artifacts" / area;
}

bool saveDesktopScreenshot(const std::filesystem::path& file) {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return false;
  // What this process shows has been drawn.
  GList* windows = gtk_window_list_toplevels();
  bool drawn = true;
  for (GList* w = windows; w; w = w->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(w->data))) drawn &= GuiTest::settle(GTK_WIDGET(w->data));
  }
  g_list_free(windows);
  if (!drawn) return false;
  // weston-screenshooter writes wayland-screenshot-<time>.png into its working folder.
  TempDir folder("nb-weston-shot");
  ChildProcess::Options options;
  options.arguments = {"-c", "cd \"$1\" && exec weston-screenshooter", "sh",
                       folder.path().string()};
  ChildProcess shooter("/bin/sh", options);
  // The compositor answers while this process keeps drawing.
  std::optional<int> status;
  const bool done = GuiTest::runMainLoopUntil(
      [&] {
        status = shooter.waitForExit(std::chrono::milliseconds(0));
        return !shooter.running();
      },
      std::chrono::seconds(10));
  if (!done || status != 0) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path(), ec)) {
    if (entry.path().extension() != ".png") continue;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::copy_file(entry.path(), file,
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }
  return false;
}

}  // namespace nb::test
