#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Published.hpp"
#include "platform/web/JSValue.hpp"

namespace nb {

class WebView;

// Whether the signed-in user may see the Trading section. The dashboard page tells through its
// global window.__canSeeTrading; the gate reads it after page loads and publishes it for the
// Tabs menu. Main thread only.
class OwnerGate : public ObservableObject {
 public:
  using WebViewSource = std::function<std::shared_ptr<WebView>()>;

  // Answers 1 when the page's flag is exactly true, 0 otherwise.
  static constexpr std::string_view flagScript =
      "(function () { return window.__canSeeTrading === true ? 1 : 0; })()";

  // The process's gate, reading from the shared web state's current view.
  static OwnerGate& shared();

  // A gate reading from whatever view `currentWebView` gives at each refresh.
  explicit OwnerGate(WebViewSource currentWebView);
  ~OwnerGate();
  OwnerGate(const OwnerGate&) = delete;
  OwnerGate& operator=(const OwnerGate&) = delete;

  // True while the dashboard reports that the user may see the Trading section.
  Published<bool> canSeeTrading{false, this};

  // Reads the flag from the current view; the answer is published later. Without a view,
  // nothing happens and the flag keeps its value.
  void refresh();
  // Assigns the value when it differs from the current one; an equal value notifies nobody.
  void publish(bool value);

  // The flag a script answer stands for: only the number 1 is true; any other value, no value
  // and an evaluation error are false.
  static bool allowsTrading(const std::optional<JSValue>& result,
                            const std::optional<std::string>& error);

 private:
  WebViewSource currentWebView_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nb
