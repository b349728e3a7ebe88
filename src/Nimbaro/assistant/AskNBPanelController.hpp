#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Nimbaro/assistant/AskNBPanel.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace nb {

class WebView;

// The one owner of the assistant panel and of the assistant's conversation model. The panel
// is made the first time it is shown and then kept (hidden, never closed). Every showing reads
// the signed-in user's id and the page's active ticker from the current dashboard web view and
// starts a fresh session. Toggled from the global hotkey's notification, the Help menu, the
// menu bar popover and the Ask NB settings pane, all by the same rule (toggle()).
// Main thread only.
class AskNBPanelController {
 public:
  // What a panel window is made with: the model its view shows, and the way back to the
  // controller (`hideNow` at once, for Esc; `hideSoon` on a later turn of the main loop, for
  // focus loss and the view's dismiss action). Both do nothing once the controller is gone.
  struct PanelRequest {
    std::shared_ptr<AskNBViewModel> viewModel;
    std::function<void()> hideNow;
    std::function<void()> hideSoon;
  };
  using PanelMaker = std::function<std::unique_ptr<AskNBPanel>(const PanelRequest&)>;
  // The current dashboard web view, or null.
  using PageSource = std::function<std::shared_ptr<WebView>()>;

  // The page's active ticker: the page global when it is a non-empty string, otherwise the
  // "ticker" query parameter of the page's address when not empty, otherwise null.
  static constexpr std::string_view activeTickerScript =
      "(function () { try { if (window.__activeTicker && typeof window.__activeTicker === "
      "'string') { return window.__activeTicker; } var t = new "
      "URL(location.href).searchParams.get('ticker'); if (t) { return t; } return null; } catch "
      "(e) { return null; } })()";

  // The process's controller, made on first use with the default panel maker and the shared
  // web state's dashboard view, kept for the life of the process.
  static AskNBPanelController& shared();
  // The maker of the real panel window; the application installs it before the first show.
  static void setDefaultPanelMaker(PanelMaker maker);

  // `maker` empty: the default panel maker. `page` empty: WebState::shared().webView().
  // `model` null: a new model on the shared service client.
  explicit AskNBPanelController(PanelMaker maker = {}, PageSource page = {},
                                std::shared_ptr<AskNBViewModel> model = nullptr);
  ~AskNBPanelController();
  AskNBPanelController(const AskNBPanelController&) = delete;
  AskNBPanelController& operator=(const AskNBPanelController&) = delete;

  AskNBViewModel& viewModel() const { return *viewModel_; }
  const std::shared_ptr<AskNBViewModel>& sharedViewModel() const { return viewModel_; }
  // The panel, none until it is first presented.
  AskNBPanel* panel() const { return panel_.get(); }

  // True once the panel has been made.
  bool hasPanel() const { return panel_ != nullptr; }
  // True while the panel exists and is shown.
  bool hasVisiblePanel() const { return panel_ && panel_->isVisible(); }

  // The toggle rule: hides a visible panel at once; otherwise starts a task that shows it.
  void toggle();
  // Reads the page, resets the model and presents the panel. Never throws.
  Task<void> show();
  // Stops the running question and hides the panel; the conversation stays until the next
  // show(). Harmless when hidden or never made.
  void hide();

 private:
  static Task<void> showTask(std::weak_ptr<bool> alive, AskNBPanelController* self);
  static Task<void> hideTask(std::weak_ptr<bool> alive, AskNBPanelController* self);
  Task<std::optional<std::string>> evaluate(std::string_view script, bool uppercased);
  void present();

  PanelMaker maker_;
  PageSource page_;
  std::shared_ptr<AskNBViewModel> viewModel_;
  std::unique_ptr<AskNBPanel> panel_;
  NotificationCenter::ObserverToken hotkeyObserver_;
  // Work that may outlive the controller (tasks, window callbacks) holds this weakly.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nb
