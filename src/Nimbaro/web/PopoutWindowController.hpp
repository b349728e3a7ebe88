#pragma once

#include <functional>
#include <memory>

namespace nb {

class WebView;

// A pop-out window that a page opened (window.open without an address), as the coordinator
// that serves it sees it. The window itself is a toolkit matter (PopoutWindow).
class PopoutWindowController {
 public:
  virtual ~PopoutWindowController() = default;

  // The view the window shows.
  virtual std::shared_ptr<WebView> webView() const = 0;
  // Called once when the user closes the window; the window is gone once its owner lets
  // the controller go.
  virtual void setWillCloseHandler(std::function<void()> handler) = 0;
};

}  // namespace nb
