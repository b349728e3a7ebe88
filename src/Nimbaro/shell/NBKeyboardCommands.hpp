#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "platform/ui/CommandGroup.hpp"

namespace nb {

class AskNBPanelController;
class OwnerGate;
class WebState;
class WebView;
class WorkspaceController;

// The main window's menu commands: the workspace and page commands of the File menu, the
// top-level "Tabs" menu of dashboard sections and ticker commands, the workspace switch, the
// tab-bar style, the sidebar toggle and page navigation in the View menu, and the assistant
// toggle and the service's help pages in the Help menu.
//
// The groups are plain data made from the current values of the owner gate and the settings;
// the scene makes them again whenever either model changes, so titles, check marks, enabled
// states and the Trading item always follow them. The commands keep no state of their own.
// Main thread only.
class NBKeyboardCommands {
 public:
  using TabBarStyle = SettingsStore::TabBarStyle;
  using DefaultTab = SettingsStore::DefaultTab;

  // The characters a ticker symbol may consist of.
  static constexpr std::string_view symbolCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
  // At most this many user-perceived characters.
  static constexpr std::size_t maxSymbolLength = 12;
  static constexpr std::string_view newWatchlistScript =
      "window.dispatchEvent(new CustomEvent('nb-mac-new-watchlist'));";
  // Focuses the dashboard's search field (trying again for about 1.2 seconds while the page
  // builds it), asks the page to focus it when it is not there yet, and sends any other page
  // to the dashboard with the "#focus-search" fragment.
  static const std::string_view focusSearchScript;
  // Asks the page to open the dashboard of the service base URL in a new window.
  static std::string newTickerWindowScript();
  // The same for an explicit dashboard address, which is written as a script string that no
  // address can end early.
  static std::string newTickerWindowScript(std::string_view dashboardURL);

  // Keys named outside the menus too (tooltips, the sidebar's New Tab row, the Ask item's own
  // title); those texts are made from these with MenuShortcut::displayText().
  static MenuShortcut newTabShortcut();
  static MenuShortcut toggleSidebarShortcut();
  static MenuShortcut askPanelShortcut();
  // "Ask NB (Shift+Ctrl+Space)": fixed, it does not follow the hotkey set in the assistant's
  // settings.
  static std::string askPanelTitle();
  // "Ask NB" where the desktop gives no system-wide key: the title does not promise one then
  // (the key still works while a Nimbaro window has the keyboard, and the menu shows it so).
  static std::string askPanelTitle(bool systemWideKey);

  static constexpr std::string_view dashboardPath = "/stock-universe-dashboard";
  static constexpr std::string_view stockDetailPath = "/stock-detail?ticker=";
  static constexpr std::string_view supportPath = "/contact";
  static constexpr std::string_view privacyPolicyPath = "/privacy-policy";
  static constexpr std::string_view termsOfUsePath = "/terms-of-use";

  // The Open Ticker dialog's texts.
  static constexpr std::string_view openTickerMessage = "Open Ticker by Symbol";
  static constexpr std::string_view openTickerInformativeText =
      "Enter a stock or ETF symbol (e.g. AAPL, NVDA, SPY).";
  static constexpr std::string_view openTickerPlaceholder = "AAPL";

  // Asks the user for a symbol; the callback gets the field's text when the user chose
  // "Open", none otherwise. Called at most once.
  using SymbolPrompt =
      std::function<void(std::function<void(std::optional<std::string> typed)> answer)>;

  // What the actions work on; an empty member stands for the process's shared instance (and,
  // for the prompt, the application's modal alert).
  struct Environment {
    WebState* webState = nullptr;
    std::function<WorkspaceController&()> workspaceController;
    AskNBPanelController* askPanel = nullptr;
    SymbolPrompt askForSymbol;
    // Whether the desktop gives no system-wide key; GlobalHotkey::shared()'s when empty.
    std::function<bool()> hotkeyUnavailable;
  };

  NBKeyboardCommands(OwnerGate& ownerGate, SettingsStore& settings);
  NBKeyboardCommands(OwnerGate& ownerGate, SettingsStore& settings, Environment environment);

  OwnerGate& ownerGate;
  SettingsStore& settings;

  // The four groups in order: File, Tabs, View, Help.
  std::vector<CommandGroup> body() const;
  CommandGroup fileCommands() const;
  CommandGroup tabsMenu() const;
  CommandGroup viewCommands() const;
  CommandGroup helpCommands() const;
  // The "Tab Bar Style" submenu and its items.
  CommandItem tabBarStyleMenu() const;
  CommandItem tabBarStyleItem(TabBarStyle style) const;

  // MARK: File
  void newTab() const;
  void closeTab() const;
  void reopenClosedTab() const;
  void showSaveWorkspaceSheet() const;
  void newTickerWindow() const;
  void newWatchlist() const;

  // MARK: View
  void toggleWorkspaces() const;
  void setTabBarStyle(TabBarStyle style) const;
  void toggleSidebar() const;
  void reloadDashboard() const;
  void goBack() const;
  void goForward() const;

  // MARK: Help
  void toggleAskPanel() const;
  void openSupport() const;
  void openPrivacyPolicy() const;
  void openTermsOfUse() const;

  // MARK: Tabs
  void openSection(DefaultTab tab) const;
  void focusTickerSearch() const;
  // Asks for a symbol in a modal alert and opens its stock-detail page (openSymbol).
  void openTickerBySymbol() const;
  // The steps after the alert's "Open": normalises the text, then opens the stock-detail page
  // of an accepted symbol through the web state, or logs the rejected symbol.
  void openSymbol(std::string_view typed) const;

  // True when a Unicode scalar of `s` is not one of symbolCharacters (ill-formed UTF-8 counts
  // as such a scalar); false for the empty string.
  static bool hasDisallowedCharacter(std::string_view s);
  // White space and line breaks trimmed at both ends, then the full Unicode upper-case.
  static std::string normalizedSymbol(std::string_view typed);
  // 1 to maxSymbolLength user-perceived characters, all of symbolCharacters.
  static bool isAcceptedSymbol(std::string_view symbol);

 private:
  WebState& webState() const;
  WorkspaceController& workspaceController() const;
  AskNBPanelController& askPanel() const;
  std::shared_ptr<WebView> currentWebView() const;
  // Opens the service page at `path` in the default browser.
  void openServicePage(std::string_view path) const;

  Environment environment_;
};

}  // namespace nb
