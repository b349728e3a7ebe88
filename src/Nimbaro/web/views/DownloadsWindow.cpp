/*
 * Shows one Gtk window for each followed downloads list, kept in a static registry so that a list
 * is followed at most once. Each window's Impl subscribes to its list and refreshes at every
 * change. A refresh creates a DownloadRow for each shown item that is not dismissed, updates it
 * each time, and removes it when the item goes. Closing the window dismisses the rows then on
 * screen; a dismissed id is forgotten once the list no longer holds it. The window hides when no
 * row remains, and it presents itself over the active application window when rows appear.
 */
#include "Nimbaro/web/views/DownloadsWindow.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "Nimbaro/web/DownloadsInProgress.hpp"

namespace nb {

namespace {

// Pairs a list with its window. The list pointer is only ever compared, and no code here removes
// an entry, so the window stays for the rest of the process.
struct Followed {
  DownloadsInProgress* list;
  std::unique_ptr<DownloadsWindow> window;
};

std::vector<Followed>& followed() {
  // A function-local static, so the registry is created on first use.
  static std::vector<Followed> all;
  return all;
}

// The application's window the user works in, for the list to stand over.
Gtk::Window* activeWindow(const Gtk::Window& self) {
  // Skips the downloads window itself; the first visible, active toplevel is returned, and nullptr
  // when there is none.
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w != &self && w->is_active() && w->get_visible()) return w;
  }
  return nullptr;
}

// Sets a text property of a widget's accessible (its name, its value's text).
void setAccessibleText(Gtk::Widget& widget, GtkAccessibleProperty property,
                       const std::string& text) {
  // The trailing -1 ends gtk_accessible_update_property's list of property and value pairs.
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), property, text.c_str(), -1);
}

}  // namespace

// One download's row: its name, the bar, how far it is and its Cancel button.
struct DownloadRow {
  Gtk::Box box{Gtk::Orientation::VERTICAL, 4};
  Gtk::Box top{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label name;
  Gtk::Label progress;
  Gtk::ProgressBar bar;
  Gtk::Button cancel{"Cancel"};

  explicit DownloadRow(const DownloadsInProgress::Item& item) {
    name.set_text(item.name);
    name.set_xalign(0);
    name.set_hexpand(true);
    // A middle ellipsis keeps both the start and the end of a long file name visible.
    name.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    progress.set_xalign(1);
    progress.add_css_class("dim-label");
    top.append(name);
    top.append(progress);
    cancel.set_tooltip_text("Stop this download; the part already downloaded is removed");
    // Putting the file name in the label tells the Cancel buttons of several downloads apart.
    setAccessibleText(cancel, GTK_ACCESSIBLE_PROPERTY_LABEL, "Cancel download of " + item.name);
    setAccessibleText(bar, GTK_ACCESSIBLE_PROPERTY_LABEL, "Downloading " + item.name);
    bar.set_hexpand(true);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->append(bar);
    line->append(cancel);
    bar.set_valign(Gtk::Align::CENTER);
    box.append(top);
    box.append(*line);
    box.set_margin(12);
  }

  void show(const DownloadsInProgress::Item& item) {
    const std::string text = item.progressText();
    progress.set_text(text);
    // The bar tells its value to screen readers itself; the text says it in bytes.
    if (auto fraction = item.fraction()) {
      bar.set_fraction(*fraction);
    } else {
      bar.pulse();
    }
    setAccessibleText(bar, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, text);
  }
};

struct DownloadsWindow::Impl {
  DownloadsInProgress& list;
  Gtk::Window window;
  Gtk::Box rows{Gtk::Orientation::VERTICAL, 0};
  std::map<std::uint64_t, std::unique_ptr<DownloadRow>> shown;
  // Ids the user hid by closing the window: not shown again.
  std::set<std::uint64_t> dismissed;
  Subscription changes;

  explicit Impl(DownloadsInProgress& l) : list(l) {
    window.set_title(DownloadsWindow::title);
    window.set_default_size(440, -1);
    window.set_resizable(false);
    // With hide on close, the same Gtk::Window is hidden instead of destroyed and is shown again
    // later.
    window.set_hide_on_close(true);
    window.set_child(rows);
    // The false argument connects this handler before the default one. Returning false then lets
    // the default hide go ahead after the rows on screen are marked dismissed.
    window.signal_close_request().connect(
        [this] {
          for (const auto& [id, row] : shown) dismissed.insert(id);
          return false;
        },
        false);
    // Only a change of the list calls refresh; nothing is shown at construction.
    changes = list.observe([this] { refresh(); });
  }

  void refresh() {
    const auto items = list.shown();
    std::set<std::uint64_t> now;
    for (const auto& item : items) {
      // A dismissed id is not added to now, so any row it still has is removed below.
      if (dismissed.count(item.id)) continue;
      now.insert(item.id);
      // For a new id, operator[] inserts an empty slot, which the next lines fill.
      auto& row = shown[item.id];
      if (!row) {
        row = std::make_unique<DownloadRow>(item);
        const std::uint64_t id = item.id;
        row->cancel.signal_clicked().connect([this, id] { list.cancel(id); });
        // Rows are appended, so downloads appear in the order they were first seen.
        rows.append(row->box);
      }
      row->show(item);
    }
    for (auto it = shown.begin(); it != shown.end();) {
      if (now.count(it->first)) {
        ++it;
        continue;
      }
      rows.remove(it->second->box);
      it = shown.erase(it);
    }
    // A dismissed id is forgotten only once list.all() no longer holds it. A download hidden by
    // closing the window therefore stays hidden for as long as it exists, and the set holds only
    // ids that still exist.
    std::erase_if(dismissed, [&](std::uint64_t id) {
      const auto& all = list.all();
      return std::none_of(all.begin(), all.end(), [id](const auto& i) { return i.id == id; });
    });
    if (shown.empty()) {
      window.set_visible(false);
      return;
    }
    // Only a hidden window is given an owner and presented, so an update to a window already on
    // screen neither raises it nor moves it.
    if (!window.get_visible()) {
      if (Gtk::Window* owner = activeWindow(window)) window.set_transient_for(*owner);
      window.present();
    }
  }
};

void DownloadsWindow::follow(DownloadsInProgress& list) {
  // A process without a display (a command, a unit test) shows nothing.
  if (!gtk_is_initialized()) return;
  auto& all = followed();
  // Comparing the list's address makes a repeated call for the same list a no-op.
  for (const auto& f : all) {
    if (f.list == &list) return;
  }
  all.push_back({&list, std::make_unique<DownloadsWindow>(list)});
}

DownloadsWindow* DownloadsWindow::current(DownloadsInProgress& list) {
  for (const auto& f : followed()) {
    // A followed window that is hidden counts as none.
    if (f.list == &list && f.window->isShown()) return f.window.get();
  }
  return nullptr;
}

DownloadsWindow::DownloadsWindow(DownloadsInProgress& list) : impl_(std::make_unique<Impl>(list)) {}

DownloadsWindow::~DownloadsWindow() = default;

bool DownloadsWindow::isShown() const {
  return impl_->window.get_visible();
}

Gtk::Window& DownloadsWindow::window() {
  return impl_->window;
}

}  // namespace nb
