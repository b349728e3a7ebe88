// The floor of bench/settings-open: a bare GTK 4 program whose Ctrl+comma opens a settings
// window of the same shape as Nimbaro's (seven panes of titled rows with switches and
// buttons in a notebook), built when the key is pressed and sized to its tallest pane, and
// whose Escape closes it. Nothing else: no web view, no models, no stored settings.
#include <gtkmm.h>

#include <memory>
#include <string>

namespace {

Gtk::Widget* pane(int rows) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_propagate_natural_height(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
  column->set_margin(12);
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  list->set_selection_mode(Gtk::SelectionMode::NONE);
  list->add_css_class("boxed-list");
  for (int i = 0; i < rows; ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin(8);
    auto* label = Gtk::make_managed<Gtk::Label>("Setting number " + std::to_string(i + 1));
    label->set_hexpand(true);
    label->set_xalign(0);
    row->append(*label);
    if (i % 3 == 2) {
      row->append(*Gtk::make_managed<Gtk::Button>("Open"));
    } else {
      row->append(*Gtk::make_managed<Gtk::Switch>());
    }
    list->append(*row);
  }
  column->append(*list);
  scroller->set_child(*column);
  return scroller;
}

class Floor : public Gtk::Application {
 public:
  Floor() : Gtk::Application("app.nimbaro.bench.SettingsFloor") {}

 protected:
  void on_activate() override {
    main_ = std::make_unique<Gtk::ApplicationWindow>();
    main_->set_title("Floor");
    main_->set_default_size(1280, 800);
    add_window(*main_);
    auto action = Gio::SimpleAction::create("preferences");
    action->signal_activate().connect([this](const Glib::VariantBase&) { openSettings(); });
    add_action(action);
    set_accel_for_action("app.preferences", "<Control>comma");
    main_->present();
  }

 private:
  void openSettings() {
    if (settings_) {
      settings_->present();
      return;
    }
    settings_ = std::make_unique<Gtk::Window>();
    settings_->set_title("Settings");
    settings_->set_default_size(780, -1);
    settings_->set_transient_for(*main_);
    auto* tabs = Gtk::make_managed<Gtk::Notebook>();
    const char* titles[] = {"General", "Tray", "Notifications", "Ask NB",
                            "Updates", "Account", "About"};
    const int rows[] = {4, 8, 6, 6, 5, 3, 3};
    for (int i = 0; i < 7; ++i) tabs->append_page(*pane(rows[i]), titles[i]);
    settings_->set_child(*tabs);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
          if (keyval != GDK_KEY_Escape) return false;
          Glib::signal_idle().connect_once([this] { settings_.reset(); });
          return true;
        },
        false);
    settings_->add_controller(keys);
    settings_->present();
  }

  std::unique_ptr<Gtk::ApplicationWindow> main_;
  std::unique_ptr<Gtk::Window> settings_;
};

}  // namespace

int main(int argc, char** argv) {
  Floor floor;
  return floor.run(argc, argv);
}
