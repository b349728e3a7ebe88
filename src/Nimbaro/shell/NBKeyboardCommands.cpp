/*
 * Builds the application's menu commands as File, Tabs, View and Help groups from the settings and
 * the owner gate, and carries out each item's action against the web view, the workspace
 * controller, the Ask NB panel or the desktop. Titles, check marks and enabled states are read
 * from the settings at the moment a group is built. Collaborators come from the injected
 * Environment when set and otherwise from the process's shared objects. Actions that run a script
 * or navigate in the current page do nothing when there is no web view.
 */
#include "Nimbaro/shell/NBKeyboardCommands.hpp"

#include <cstdio>
#include <utility>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/base/CommandShortcuts.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/web/OwnerGate.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/TextEntryAlert.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

namespace {

// Appended to the title of the option that is currently in effect.
constexpr const char* kCheckMark = " ✓";

MenuShortcut command(std::string key) {
  return MenuShortcut{std::move(key), MenuShortcut::command};
}

MenuShortcut shiftCommand(std::string key) {
  return MenuShortcut{std::move(key), MenuShortcut::command | MenuShortcut::shift};
}

// Builds one menu item; by default it has no shortcut or help text and is enabled.
CommandItem button(std::string title, std::function<void()> action,
                   std::optional<MenuShortcut> shortcut = std::nullopt, bool enabled = true,
                   std::optional<std::string> helpText = std::nullopt) {
  CommandItem item;
  item.title = std::move(title);
  item.action = std::move(action);
  item.shortcut = std::move(shortcut);
  item.enabled = enabled;
  item.helpText = std::move(helpText);
  return item;
}

// Gives the item a fixed action name that does not depend on its title.
CommandItem named(std::string actionName, CommandItem item) {
  item.actionName = std::move(actionName);
  return item;
}

// One section item of the Tabs menu.
struct Section {
  const char* title;
  SettingsStore::DefaultTab::Case tab;
  std::optional<MenuShortcut> shortcut;
};

// The menu's own order: the digit block holds the first ten sections but Pro Charts, which
// sits in the second block. Trading (owners only) has no key.
std::vector<Section> sections() {
  using T = SettingsStore::DefaultTab;
  // The entry with a null title is the divider; its tab value is never read, since tabsMenu moves
  // on before looking at it.
  return {
      {"Market", T::market, command("1")},
      {"Day Trade", T::daytrade, command("2")},
      {"Swing Trade", T::swingtrade, command("3")},
      {"Long Term", T::longterm, command("4")},
      {"Watchlist", T::watchlist, command("5")},
      {"Portfolio", T::portfolio, command("6")},
      {"NB Intelligence", T::intelligence, command("7")},
      {"Backtest", T::backtest, command("8")},
      {"Screener", T::screener, command("9")},
      {nullptr, T::market, std::nullopt},  // divider
      {"Stocks", T::stocks, shiftCommand("s")},
      {"ETFs", T::etfs, shiftCommand("e")},
      {"Sectors", T::sectors, shiftCommand("t")},
      {"Heatmap", T::heatmap, shiftCommand("h")},
      {"Paper Trading", T::paperTrading, shiftCommand("p")},
      {"Pro Charts", T::procharts, shiftCommand("r")},
      {"Trading", T::trading, std::nullopt},
      // Not Shift+Ctrl+U: that is how a text field takes a character by its code point.
      {"Universe", T::universe, shiftCommand("x")},
      {"Options", T::options, shiftCommand("o")},
      {"Currencies", T::currencies, shiftCommand("c")},
      {"Economy", T::economy, shiftCommand("y")},
      {"Private Companies", T::privateCompanies, shiftCommand("v")},
      {"News", T::news, shiftCommand("n")},
      {"Briefings", T::briefings, shiftCommand("b")},
  };
}

// `text` as a single-quoted script string: backslashes, quotes, line breaks (also U+2028 and
// U+2029, which end a line in scripts) and other control characters are escaped.
std::string singleQuoted(std::string_view text) {
  // Example: the input a'b followed by a line break comes out as 'a\'b\n', where \n is a backslash
  // and the letter n.
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      // Other control bytes and DEL become \x and two hex digits, so byte 0x01 gives \x01.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else if (c == 0xe2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      // Every other byte, including the rest of any other multibyte character, is copied
      // unchanged.
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

}  // namespace

// Off the dashboard path, the script navigates there with a marker and stops. On it, tryFocus(8)
// looks for the search input now and then up to eight more times, 150 ms apart (1.2 s in all);
// when the first look fails, the custom event is sent at once while the retries go on. Any thrown
// error is swallowed.
const std::string_view NBKeyboardCommands::focusSearchScript = R"js((function () {
  function tryFocus(retriesLeft) {
    var input = document.getElementById('nb-global-search') ||
        document.querySelector('input[placeholder^="Symbols, Company"]');
    if (input) {
      input.focus();
      if (typeof input.select === 'function') input.select();
      return true;
    }
    if (retriesLeft > 0) {
      setTimeout(function () { tryFocus(retriesLeft - 1); }, 150);
      return false;
    }
    return false;
  }
  try {
    if (!location.pathname.startsWith('/stock-universe-dashboard')) {
      location.href = '/stock-universe-dashboard?tab=market#focus-search';
      return;
    }
    if (!tryFocus(8)) window.dispatchEvent(new CustomEvent('nb-mac-focus-search'));
  } catch (e) {}
})();)js";

std::string NBKeyboardCommands::newTickerWindowScript() {
  // The address is the service base URL with the dashboard path appended.
  return newTickerWindowScript(Bundle::main().serviceBaseURLString() + std::string(dashboardPath));
}

std::string NBKeyboardCommands::newTickerWindowScript(std::string_view dashboardURL) {
  // The URL passes through singleQuoted so its quotes and line breaks stay inside the script
  // string; the window is asked for at 1200 by 820 without toolbar, location or menu bar.
  return "(function () { try { window.open(" + singleQuoted(dashboardURL) +
         ", '_blank', 'width=1200,height=820,toolbar=no,location=no,menubar=no'); } "
         "catch (e) {} })();";
}

// An empty Environment means every collaborator is the process's shared one.
NBKeyboardCommands::NBKeyboardCommands(OwnerGate& ownerGate, SettingsStore& settings)
    : NBKeyboardCommands(ownerGate, settings, Environment{}) {}

NBKeyboardCommands::NBKeyboardCommands(OwnerGate& ownerGate, SettingsStore& settings,
                                       Environment environment)
    : ownerGate(ownerGate), settings(settings), environment_(std::move(environment)) {}

// MARK: Groups

std::vector<CommandGroup> NBKeyboardCommands::body() const {
  return {fileCommands(), tabsMenu(), viewCommands(), helpCommands()};
}

CommandGroup NBKeyboardCommands::fileCommands() const {
  // Read once per build: the first four items are enabled only while workspaces are on, while the
  // ticker window and watchlist items always are.
  const bool workspaces = settings.workspacesEnabled;
  CommandGroup group;
  group.placement = CommandGroup::Placement::replacingNewItem;
  group.items = {
      button(
          "New Tab", [this] { newTab(); }, newTabShortcut(), workspaces),
      button(
          "Close Tab", [this] { closeTab(); }, command("w"), workspaces),
      button(
          "Reopen Closed Tab", [this] { reopenClosedTab(); }, shiftCommand("t"), workspaces),
      button(
          "Save Tabs as Workspace…", [this] { showSaveWorkspaceSheet(); }, shiftCommand("s"),
          workspaces),
      CommandItem::divider(),
      button(
          "New Ticker Window", [this] { newTickerWindow(); }, command("n")),
      button(
          "New Watchlist", [this] { newWatchlist(); }, shiftCommand("n")),
  };
  return group;
}

CommandGroup NBKeyboardCommands::tabsMenu() const {
  CommandGroup group;
  group.placement = CommandGroup::Placement::menu;
  group.title = "Tabs";
  // Trading is listed only when the owner gate allows it; a divider and the two search items close
  // the menu.
  const bool owner = ownerGate.canSeeTrading;
  for (const Section& s : sections()) {
    if (!s.title) {
      group.items.push_back(CommandItem::divider());
      continue;
    }
    if (s.tab == DefaultTab::trading && !owner) continue;
    const DefaultTab tab = s.tab;
    group.items.push_back(button(
        s.title, [this, tab] { openSection(tab); }, s.shortcut));
  }
  group.items.push_back(CommandItem::divider());
  group.items.push_back(button(
      "Find Ticker…", [this] { focusTickerSearch(); }, command("k")));
  group.items.push_back(button(
      "Open Ticker by Symbol…", [this] { openTickerBySymbol(); }, command("l")));
  return group;
}

CommandGroup NBKeyboardCommands::viewCommands() const {
  const bool workspaces = settings.workspacesEnabled;
  const TabBarStyle style = settings.tabBarStyle;
  CommandGroup group;
  group.placement = CommandGroup::Placement::afterToolbar;
  // The workspaces item carries a check mark and help text matching its current state; the sidebar
  // item's title flips with the style (Show only for the top bar alone) but keeps the action name
  // toggle-sidebar.
  group.items = {
      button(
          workspaces ? std::string("Use Workspaces (Beta)") + kCheckMark
                     : std::string("Use Workspaces (Beta)"),
          [this] { toggleWorkspaces(); }, std::nullopt, true,
          workspaces ? "Disable the multi-tab shell; return to the original single-page view."
                     : "Enable the multi-tab shell with saved workspaces."),
      tabBarStyleMenu(),
      // One action name for both titles.
      named("toggle-sidebar",
            button(
                style == TabBarStyle::topBar ? "Show Sidebar" : "Hide Sidebar",
                [this] { toggleSidebar(); }, toggleSidebarShortcut(), workspaces)),
      CommandItem::divider(),
      button(
          "Reload Dashboard", [this] { reloadDashboard(); }, command("r"), true,
          "Reload dashboard contents"),
      button(
          "Go Back", [this] { goBack(); }, command("["), true, "Go back"),
      button(
          "Go Forward", [this] { goForward(); }, command("]"), true, "Go forward"),
  };
  return group;
}

CommandItem NBKeyboardCommands::tabBarStyleMenu() const {
  std::vector<CommandItem> items;
  // The three styles appear in this fixed order; the submenu is enabled only while workspaces are
  // on.
  for (TabBarStyle style : {TabBarStyle(TabBarStyle::sidebar), TabBarStyle(TabBarStyle::topBar),
                            TabBarStyle(TabBarStyle::both)}) {
    items.push_back(tabBarStyleItem(style));
  }
  return CommandItem::submenu("Tab Bar Style", std::move(items), settings.workspacesEnabled);
}

CommandItem NBKeyboardCommands::tabBarStyleItem(TabBarStyle style) const {
  std::string title;
  switch (style) {
    case TabBarStyle::sidebar:
      title = "Sidebar";
      break;
    case TabBarStyle::topBar:
      title = "Top Bar";
      break;
    case TabBarStyle::both:
      title = "Sidebar + Top Bar";
      break;
  }
  // Only the style stored in settings gets the check mark, so the item reads Top Bar ✓ when the
  // style is topBar.
  if (style == settings.tabBarStyle.get()) title += kCheckMark;
  return button(
      std::move(title), [this, style] { setTabBarStyle(style); }, std::nullopt,
      settings.workspacesEnabled);
}

MenuShortcut NBKeyboardCommands::newTabShortcut() {
  return CommandShortcuts::newTab();
}

MenuShortcut NBKeyboardCommands::toggleSidebarShortcut() {
  return CommandShortcuts::toggleSidebar();
}

MenuShortcut NBKeyboardCommands::askPanelShortcut() {
  return CommandShortcuts::askPanel();
}

std::string NBKeyboardCommands::askPanelTitle() {
  return askPanelTitle(true);
}

// When the key is not system-wide, the title drops the shortcut and reads plain Ask NB.
std::string NBKeyboardCommands::askPanelTitle(bool systemWideKey) {
  if (!systemWideKey) return "Ask NB";
  return "Ask NB (" + askPanelShortcut().displayText() + ")";
}

CommandGroup NBKeyboardCommands::helpCommands() const {
  CommandGroup group;
  group.placement = CommandGroup::Placement::replacingHelp;
  // The shortcut shows in the title unless the hotkey reports itself unavailable; the
  // environment's answer, when set, replaces the shared hotkey's.
  group.items = {
      button(
          askPanelTitle(!(environment_.hotkeyUnavailable
                              ? environment_.hotkeyUnavailable()
                              : GlobalHotkey::shared().unavailable.get())),
          [this] { toggleAskPanel(); }, askPanelShortcut()),
      CommandItem::divider(),
      button("Documentation & Support", [this] { openSupport(); }),
      button("Privacy Policy", [this] { openPrivacyPolicy(); }),
      button("Terms of Use", [this] { openTermsOfUse(); }),
  };
  return group;
}

// MARK: File

void NBKeyboardCommands::newTab() const {
  (void)workspaceController().openNewTab(WorkspaceStore::defaultURL());
}

void NBKeyboardCommands::closeTab() const {
  WorkspaceController& controller = workspaceController();
  const std::optional<std::string> id = controller.activeWorkspace().activeTabId;
  // With no active tab in the active workspace, nothing is closed.
  if (!id) return;
  (void)controller.closeTab(*id);
}

void NBKeyboardCommands::reopenClosedTab() const {
  (void)workspaceController().reopenClosedTab();
}

void NBKeyboardCommands::showSaveWorkspaceSheet() const {
  workspaceController().saveSheetVisible = true;
}

void NBKeyboardCommands::newTickerWindow() const {
  // Three paths in order: with workspaces on, a new tab on the default address; else a window
  // request from the current page; else the dashboard handed to the desktop.
  if (settings.workspacesEnabled) {
    (void)workspaceController().openNewTab(WorkspaceStore::defaultURL());
    return;
  }
  if (auto view = currentWebView()) {
    // The page's new-window request goes to the view's new-window handling, which keeps an
    // in-app address in this view while workspaces are off.
    view->evaluateJavaScript(newTickerWindowScript());
    return;
  }
  const std::optional<URL> url =
      URL::parse(Bundle::main().serviceBaseURLString() + std::string(dashboardPath));
  // An address that does not parse opens nothing.
  if (url) (void)Workspace::shared().openURL(*url);
}

void NBKeyboardCommands::newWatchlist() const {
  webState().switchTab("watchlist");
  // At once: the event goes to whatever document the view holds now, switch or not.
  if (auto view = currentWebView()) view->evaluateJavaScript(std::string(newWatchlistScript));
}

// MARK: View

void NBKeyboardCommands::toggleWorkspaces() const {
  // Flips the stored flag; groups built afterwards read the new value.
  settings.workspacesEnabled = !settings.workspacesEnabled.get();
}

void NBKeyboardCommands::setTabBarStyle(TabBarStyle style) const {
  settings.tabBarStyle = style;
}

void NBKeyboardCommands::toggleSidebar() const {
  // Showing the sidebar keeps the top bar; hiding it always leaves the top bar.
  const TabBarStyle current = settings.tabBarStyle;
  // topBar becomes both, and sidebar or both become topBar, so two presses starting from sidebar
  // give topBar and then both.
  settings.tabBarStyle = current == TabBarStyle::topBar ? TabBarStyle(TabBarStyle::both)
                                                        : TabBarStyle(TabBarStyle::topBar);
}

void NBKeyboardCommands::reloadDashboard() const {
  if (auto view = currentWebView()) view->reload();
}

void NBKeyboardCommands::goBack() const {
  // Back and forward act only when the view has history in that direction; these actions do
  // nothing without a view.
  if (auto view = currentWebView(); view && view->canGoBack()) view->goBack();
}

void NBKeyboardCommands::goForward() const {
  if (auto view = currentWebView(); view && view->canGoForward()) view->goForward();
}

// MARK: Help

void NBKeyboardCommands::toggleAskPanel() const {
  AskNBPanelController& panel = askPanel();
  // A visible panel is hidden; otherwise showing it is started as a detached task.
  if (panel.hasVisiblePanel()) {
    panel.hide();
    return;
  }
  // Not awaited: the menu action returns at once.
  (void)spawn(panel.show());
}

// The three help pages each open the service base URL plus their own path on the desktop.
void NBKeyboardCommands::openSupport() const {
  openServicePage(supportPath);
}

void NBKeyboardCommands::openPrivacyPolicy() const {
  openServicePage(privacyPolicyPath);
}

void NBKeyboardCommands::openTermsOfUse() const {
  openServicePage(termsOfUsePath);
}

// MARK: Tabs

void NBKeyboardCommands::openSection(DefaultTab tab) const {
  // The tab's raw value is used as the section name the web state switches to.
  webState().switchTab(std::string(tab.rawValue()));
}

void NBKeyboardCommands::focusTickerSearch() const {
  // Runs focusSearchScript in the current page; with no view nothing happens.
  if (auto view = currentWebView()) view->evaluateJavaScript(std::string(focusSearchScript));
}

void NBKeyboardCommands::openTickerBySymbol() const {
  auto answer = [this](std::optional<std::string> typed) {
    // Any answer but "Open": nothing is checked, shown or logged.
    if (typed) openSymbol(*typed);
  };
  // An injected askForSymbol replaces the alert and receives the same answer callback.
  if (environment_.askForSymbol) {
    environment_.askForSymbol(std::move(answer));
    return;
  }
  TextEntryAlert::Configuration alert;
  alert.messageText = std::string(openTickerMessage);
  alert.informativeText = std::string(openTickerInformativeText);
  // Open is the first button, index 0; Cancel or any other button answers with none.
  alert.buttons = {"Open", TextEntryAlert::cancelTitle};
  alert.placeholder = std::string(openTickerPlaceholder);
  TextEntryAlert::run(std::move(alert),
                      [answer = std::move(answer)](TextEntryAlert::Response response) {
                        if (response.button == std::size_t{0}) {
                          answer(std::move(response.text));
                        } else {
                          answer(std::nullopt);
                        }
                      });
}

void NBKeyboardCommands::openSymbol(std::string_view typed) const {
  // Example: " nvda" followed by a line break becomes NVDA, which must pass isAcceptedSymbol
  // before it is appended to the stock-detail path.
  const std::string symbol = normalizedSymbol(typed);
  if (!isAcceptedSymbol(symbol)) {
    // A rejected symbol is logged in its normalised form and nothing opens.
    Log::app().error("Cmd+L rejected invalid symbol: %s", symbol.c_str());
    return;
  }
  const std::optional<URL> url =
      URL::parse(Bundle::main().serviceBaseURLString() + std::string(stockDetailPath) + symbol);
  // The stock page opens in the web state, not on the desktop.
  if (url) webState().open(*url);
}

bool NBKeyboardCommands::hasDisallowedCharacter(std::string_view s) {
  // Every allowed character is ASCII, so any byte outside the set belongs to a scalar outside
  // it (the bytes of other scalars are all above 0x7F).
  return s.find_first_not_of(symbolCharacters) != std::string_view::npos;
}

std::string NBKeyboardCommands::normalizedSymbol(std::string_view typed) {
  return text::uppercased(text::trimmingWhitespaceAndNewlines(typed));
}

bool NBKeyboardCommands::isAcceptedSymbol(std::string_view symbol) {
  // An empty symbol fails first; then the grapheme count, not the byte count, is held to
  // maxSymbolLength, and last every byte must be in symbolCharacters.
  if (symbol.empty()) return false;
  if (text::graphemeCount(symbol) > maxSymbolLength) return false;
  return !hasDisallowedCharacter(symbol);
}

// MARK: Collaborators

WebState& NBKeyboardCommands::webState() const {
  // Each collaborator comes from the environment when set, else from its shared instance.
  return environment_.webState ? *environment_.webState : WebState::shared();
}

WorkspaceController& NBKeyboardCommands::workspaceController() const {
  return environment_.workspaceController ? environment_.workspaceController()
                                          : WorkspaceController::shared();
}

AskNBPanelController& NBKeyboardCommands::askPanel() const {
  return environment_.askPanel ? *environment_.askPanel : AskNBPanelController::shared();
}

// May be null; every caller checks before use.
std::shared_ptr<WebView> NBKeyboardCommands::currentWebView() const {
  return webState().webView();
}

// A path that does not make a valid URL opens nothing.
void NBKeyboardCommands::openServicePage(std::string_view path) const {
  const std::optional<URL> url =
      URL::parse(Bundle::main().serviceBaseURLString() + std::string(path));
  if (url) (void)Workspace::shared().openURL(*url);
}

}  // namespace nb
