#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Nimbaro/web/PopoutWindowController.hpp"

namespace nb {

class WebView;

// The window of a page's pop-up (window.open without an address): an ordinary, resizable
// application window titled "Nimbaro" around the pop-up's web view, shown at once. It lives
// until its owner lets it go; closing it by the user only tells the will-close handler.
class PopoutWindow final : public PopoutWindowController {
 public:
  static constexpr std::string_view windowTitle = "Nimbaro";
  static constexpr int minimumWidth = 600;
  static constexpr int minimumHeight = 400;

  // Needs an engine view (the window shows its widget); throws std::invalid_argument for
  // another kind of view.
  static std::shared_ptr<PopoutWindow> make(std::shared_ptr<WebView> webView, int width,
                                            int height);
  ~PopoutWindow() override;
  PopoutWindow(const PopoutWindow&) = delete;
  PopoutWindow& operator=(const PopoutWindow&) = delete;

  std::shared_ptr<WebView> webView() const override;
  void setWillCloseHandler(std::function<void()> handler) override;

  // What the window shows, for tests.
  std::string title() const;
  bool isVisible() const;
  int defaultWidth() const;
  int defaultHeight() const;
  // Asks the window to close, as the user's close button does.
  void requestClose();

 private:
  struct Impl;
  explicit PopoutWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
