#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/menubar/MenuBarViewModel.hpp"
#include "platform/foundation/Published.hpp"

namespace nb {

class MenuBarPoller;
class SettingsStore;

// The content of the menu-bar glance, drawn from the poller's published state and the
// popover settings, and brought up to date whenever either changes. Its widgets are made once:
// a change sets texts, colours and what is shown in place, and the ticker rows are kept per
// row (by ticker), only rows that came or went being added or removed, so the keyboard focus,
// the pointer's hover and a click in progress survive every refresh. Widgets a test looks for
// carry names: "nb-menubar-total", "nb-menubar-status", "nb-menubar-refresh", "nb-menubar-ask",
// "nb-menubar-dashboard", "nb-menubar-open-watchlist", "nb-menubar-signal-<TICKER>",
// "nb-menubar-watch-<TICKER>", "nb-menubar-spinner".
class MenuBarView : public Gtk::Box {
 public:
  MenuBarView(MenuBarPoller& poller, SettingsStore& settings);
  ~MenuBarView() override;

  // Brings the content up to date with the models as they are now.
  void update();

  // The actions of the glance.
  static void openStockDetail(const std::string& ticker);
  static void openWatchlist();
  static void openDashboard();
  static void bringMainWindowToFront();
  static void toggleAskPanel();

 private:
  // The widgets that change, held while the view shows them (the view's tree owns them).
  struct Parts;
  class RowList;

  void buildHeader(Gtk::Box& into);
  void buildCard(Gtk::Box& into);
  void buildSignals(Gtk::Box& into);
  void buildWatchlist(Gtk::Box& into);
  void buildFooter(Gtk::Box& into);
  void scheduleUpdate();

  MenuBarPoller& poller_;
  SettingsStore& settings_;
  std::unique_ptr<Parts> parts_;
  std::vector<Subscription> observers_;
  sigc::connection pendingUpdate_;
  // A change came while the glance was hidden.
  bool stale_ = false;
};

}  // namespace nb
