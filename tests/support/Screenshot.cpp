#include "support/Screenshot.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <memory>

#include "support/GuiTest.hpp"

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
  // A few frames, so that what changed last has been laid out and drawn.
  int frames = 0;
  const guint tick = gtk_widget_add_tick_callback(
      w,
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
      },
      &frames, nullptr);
  GuiTest::runMainLoopUntil([&] { return frames >= 4; }, std::chrono::seconds(5));
  gtk_widget_remove_tick_callback(w, tick);

  const int width = gtk_widget_get_width(w);
  const int height = gtk_widget_get_height(w);
  GtkNative* native = gtk_widget_get_native(w);
  if (width <= 0 || height <= 0 || !native) return false;
  GskRenderer* renderer = gtk_native_get_renderer(native);
  if (!renderer) return false;

  std::unique_ptr<GdkPaintable, Unref<GdkPaintable>> paintable(gtk_widget_paintable_new(w));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
  std::unique_ptr<GskRenderNode, NodeUnref> node(gtk_snapshot_free_to_node(snapshot));
  if (!node) return false;
  graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  std::unique_ptr<GdkTexture, Unref<GdkTexture>> texture(
      gsk_renderer_render_texture(renderer, node.get(), &bounds));
  if (!texture) return false;
  std::filesystem::create_directories(file.parent_path());
  return gdk_texture_save_to_png(texture.get(), file.c_str());
}

}  // namespace nb::test
