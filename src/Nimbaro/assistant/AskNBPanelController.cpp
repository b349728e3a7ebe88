/*
 * Runs the assistant panel's life. A hotkey notification or any other caller reaches toggle(),
 * which either hides a visible panel at once or spawns a task that shows it. That task reads the
 * user id and the active ticker from the dashboard page, resets the model with them and presents
 * the panel, making it through the maker on first use. Lambdas and tasks that can run after the
 * controller is destroyed hold alive_ weakly and do nothing once it has expired.
 */
#include "Nimbaro/assistant/AskNBPanelController.hpp"

#include <utility>

#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/web/UserIdScript.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/async/Continuation.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

namespace {

// Holds whatever setDefaultPanelMaker installed; while it is empty, present() logs and shows
// nothing.
AskNBPanelController::PanelMaker& defaultMaker() {
  static AskNBPanelController::PanelMaker maker;
  return maker;
}

}  // namespace

// Built with all defaults, so it picks up the default maker current at its first present(), not
// the one current when it was constructed.
AskNBPanelController& AskNBPanelController::shared() {
  static AskNBPanelController controller;
  return controller;
}

void AskNBPanelController::setDefaultPanelMaker(PanelMaker maker) {
  defaultMaker() = std::move(maker);
}

AskNBPanelController::AskNBPanelController(PanelMaker maker, PageSource page,
                                           std::shared_ptr<AskNBViewModel> model)
    : maker_(std::move(maker)),
      page_(std::move(page)),
      viewModel_(model ? std::move(model) : std::make_shared<AskNBViewModel>()) {
  // The fallback asks the shared web state at every read, so a replaced dashboard view is seen by
  // the next showing.
  if (!page_) page_ = [] { return WebState::shared().webView(); };
  // The hotkey's object (its id) is not looked at: every press toggles.
  std::weak_ptr<bool> alive = alive_;
  // The handler captures `this` raw; the weak copy of alive_ makes a notification delivered after
  // destruction do nothing.
  hotkeyObserver_ = NotificationCenter::defaultCenter().addObserver(
      GlobalHotkey::didFireNotification(), [alive, this](const Notification&) {
        if (alive.expired()) return;
        toggle();
      });
}

AskNBPanelController::~AskNBPanelController() {
  // The observer goes first; resetting alive_ then expires the weak copies held by spawned tasks
  // and panel callbacks, which return at once.
  NotificationCenter::defaultCenter().removeObserver(hotkeyObserver_);
  alive_.reset();
}

// Hiding is immediate, but showing awaits the page, so the panel stays hidden until the spawned
// task reaches present().
void AskNBPanelController::toggle() {
  if (hasVisiblePanel()) {
    hide();
    return;
  }
  (void)spawn(showTask(alive_, this));
}

// Static, with `self` raw and `alive` weak: the check before the await keeps a task spawned just
// before destruction away from the controller.
Task<void> AskNBPanelController::showTask(std::weak_ptr<bool> alive, AskNBPanelController* self) {
  if (alive.expired()) co_return;
  co_await self->show();
}

// Running hide() from a spawned task is what puts hideSoon on a later turn; the expiry check
// covers destruction in between.
Task<void> AskNBPanelController::hideTask(std::weak_ptr<bool> alive, AskNBPanelController* self) {
  if (alive.expired()) co_return;
  self->hide();
  co_return;
}

// With no page nothing runs and the result is null; otherwise the web view's completion handler
// resumes the coroutine through a continuation.
Task<std::optional<std::string>> AskNBPanelController::evaluate(std::string_view script,
                                                                bool uppercased) {
  std::shared_ptr<WebView> view = page_();
  if (!view) co_return std::nullopt;
  std::function<void(Continuation<std::optional<std::string>>)> start =
      [view, script, uppercased](Continuation<std::optional<std::string>> c) {
        view->evaluateJavaScript(
            std::string(script),
            [c, uppercased](std::optional<JSValue> result, std::optional<std::string> error) {
              // The choice between uppercased and plain delivery is made inside the completion
              // handler, which then resumes the continuation with the string.
              auto deliver = [c](std::optional<std::string> value) { c.resume(std::move(value)); };
              if (uppercased) {
                WebState::deliverUppercased(result, error, deliver);
              } else {
                WebState::deliverString(result, error, deliver);
              }
            });
      };
  auto value = co_await withContinuation<std::optional<std::string>>(std::move(start));
  co_return value;
}

Task<void> AskNBPanelController::show() {
  std::weak_ptr<bool> alive = alive_;
  std::optional<std::string> userId;
  std::optional<std::string> ticker;
  try {
    // Each await can outlast the controller, so `alive` is checked after every one.
    userId = co_await UserIdScript::currentUserId(page_());
    if (alive.expired()) co_return;
    ticker = co_await evaluate(activeTickerScript, true);
  } catch (const std::exception& e) {
    // A page that goes away while it is asked gives no values.
    Log::askNB().error("reading the page failed: %s", e.what());
  }
  // After a throw, values already read are kept; for example, an id read before a failed ticker
  // read still reaches reset() with a null ticker.
  if (alive.expired()) co_return;
  // Every showing resets the model, so each presentation starts a fresh session.
  viewModel_->reset(std::move(userId), std::move(ticker));
  present();
}

void AskNBPanelController::present() {
  if (!panel_) {
    // A maker given to the constructor takes precedence over the default one.
    const PanelMaker& maker = maker_ ? maker_ : defaultMaker();
    if (!maker) {
      Log::askNB().error("no assistant panel can be made in this process");
      return;
    }
    std::weak_ptr<bool> alive = alive_;
    PanelRequest request;
    request.viewModel = viewModel_;
    // hideNow hides synchronously (Esc); hideSoon defers through hideTask. Both capture `this` raw
    // and check `alive` first.
    request.hideNow = [alive, this] {
      if (!alive.expired()) hide();
    };
    request.hideSoon = [alive, this] { (void)spawn(hideTask(alive, this)); };
    panel_ = maker(request);
    // A maker that returns null leaves panel_ empty, so the next present() tries again.
    if (!panel_) return;
  }
  panel_->present();
}

void AskNBPanelController::hide() {
  // Cancel runs even when no panel was ever made; the conversation stays until the next show()
  // resets it.
  viewModel_->cancel();
  if (panel_) panel_->orderOut();
}

}  // namespace nb
