#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Published.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/web/WebError.hpp"

namespace nb {

class WebView;

// What a dashboard view does when its page cannot be loaded: the service or the network is
// away, the answer took too long, or the server's certificate is refused. In place of the
// engine's bare text on a white page the tab says why, with a Reload button (`failed` is true
// while it does), and one line is logged. A page that failed for want of a connection loads
// again by itself when the network monitor reports a network (a refused certificate does not
// change with the network: only the user's Reload tries again). Any new load of the view ends
// the failure. Main thread only.
class PageLoadFailure {
 public:
  static constexpr const char* reloadTitle = "Reload";

  // Watches `view` (held weakly) and, when given, the network's changes (true: available).
  PageLoadFailure(std::weak_ptr<WebView> view, Signal<bool>* networkChanges);

  Published<bool> failed{false};
  // The texts shown while `failed`.
  const std::string& title() const { return title_; }
  const std::string& text() const { return text_; }
  // The page that failed, loaded again by a reload.
  const std::optional<URL>& failingURL() const { return failingURL_; }

  bool watches(const WebView& view) const;

  // The view started a new load: whatever failed before is over.
  void loadStarted();
  // The view's load failed. True when the tab shows it (the engine then shows no page of
  // its own): a load stopped by a newer one, by the user or by a navigation decision (a
  // download) is no failure.
  bool loadFailed(const WebError& error);
  // The network monitor reported a change.
  void networkChanged(bool available);
  // The message's Reload button.
  void reloadByUser();

  // The texts for a failure of `error` at `url` (pure).
  struct Texts {
    std::string title;
    std::string text;
    bool retriesWithTheNetwork = false;
  };
  static Texts textsFor(const WebError& error, const std::optional<URL>& url);

 private:
  void reload();

  std::weak_ptr<WebView> view_;
  Subscription network_;
  std::string title_;
  std::string text_;
  std::optional<URL> failingURL_;
  bool retriesWithTheNetwork_ = false;
};

}  // namespace nb
