#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/async/Executor.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/web/WebProcessTermination.hpp"

namespace nb {

class WebView;

// What a dashboard view does when its web content process ends under it (a crash, the
// out-of-memory killer, a graphics driver fault): the page would keep its last frame and
// answer nothing. The end is logged with its reason and the page reloads once on its own — at
// once while the view is on screen, when it is next shown otherwise. A process that ends
// again within a minute of the last end (or of the page being back from it) is not restarted in a
// loop: the tab shows a message with a Reload button instead (`state` is `stopped`), and only the
// user's Reload loads the page again. Main thread only.
class WebProcessRecovery {
 public:
  enum class State {
    running,          // the page has a process (or is loading into a new one)
    reloadWhenShown,  // the process ended while the view was not on screen
    stopped,          // ended twice within a minute: the tab shows the message
  };

  // An end this soon after the previous one, or after the page came back from it (finished
  // loading again: on a busy machine a new process can take longer than this to start),
  // stops the automatic reload.
  static constexpr std::chrono::seconds repeatWindow{60};

  static constexpr const char* messageTitle = "This page stopped working";
  static constexpr const char* messageText =
      "Its web process ended twice within a minute, so Nimbaro did not load it again on its "
      "own.";
  static constexpr const char* reloadTitle = "Reload";

  // Watches `view` (held weakly).
  explicit WebProcessRecovery(std::weak_ptr<WebView> view);

  Published<State> state{State::running};
  // The reason of the last end, for the message.
  std::optional<WebProcessTermination> lastTermination() const { return lastReason_; }

  // Whether this recovery is the one of `view`; whether its view is gone.
  bool watches(const WebView& view) const;
  bool watchesNothing() const { return view_.expired(); }

  // The engine reports that the view's process ended.
  void processTerminated(WebProcessTermination reason);
  // A view host put the view on screen (shown true) or took it off (false); the view counts
  // as shown while any host shows it.
  void setShown(bool shown);
  bool isShown() const { return shownBy_ > 0; }
  // The message's Reload button.
  void reloadByUser();

 private:
  // `later`: not at the end itself, but when the tab is shown or the user asks.
  void reload(bool later);

  std::weak_ptr<WebView> view_;
  int shownBy_ = 0;
  std::optional<SteadyClock::time_point> lastEnd_;
  // When the page last finished loading after an end.
  std::optional<SteadyClock::time_point> backSince_;
  Subscription loading_;
  std::optional<WebProcessTermination> lastReason_;
  std::optional<URL> pageURL_;
};

}  // namespace nb
