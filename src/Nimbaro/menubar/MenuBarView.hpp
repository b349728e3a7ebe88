#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/menubar/MenuBarViewModel.hpp"
#include "platform/foundation/Published.hpp"

namespace nb {

class MenuBarPoller;
class SettingsStore;

// The content of the menu-bar glance, drawn from the poller's published state and the
// popover settings; redrawn whenever either changes. Widgets a test looks for carry names:
// "nb-menubar-total", "nb-menubar-status", "nb-menubar-refresh", "nb-menubar-ask",
// "nb-menubar-dashboard", "nb-menubar-open-watchlist", "nb-menubar-signal-<TICKER>",
// "nb-menubar-watch-<TICKER>", "nb-menubar-spinner".
class MenuBarView : public Gtk::Box {
 public:
  MenuBarView(MenuBarPoller& poller, SettingsStore& settings);
  ~MenuBarView() override;

  // Builds the content again from the models as they are now.
  void redraw();

  // The actions of the glance.
  static void openStockDetail(const std::string& ticker);
  static void openWatchlist();
  static void openDashboard();
  static void bringMainWindowToFront();
  static void toggleAskPanel();

 private:
  Gtk::Widget* header();
  Gtk::Widget* portfolioCard();
  Gtk::Widget* signalsSection();
  Gtk::Widget* watchlistSection();
  Gtk::Widget* footer();
  Gtk::Widget* list(const std::vector<MenuBarViewModel::Row>& rows, const std::string& prefix,
                    bool monospacedDetail);
  Gtk::Widget* row(const MenuBarViewModel::Row& row, const std::string& name,
                   bool monospacedDetail);
  void scheduleRedraw();

  MenuBarPoller& poller_;
  SettingsStore& settings_;
  Gtk::Box headerPart_{Gtk::Orientation::VERTICAL, 0};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 16};
  Gtk::Box footerPart_{Gtk::Orientation::VERTICAL, 0};
  std::vector<Subscription> observers_;
  sigc::connection pendingRedraw_;
};

}  // namespace nb
