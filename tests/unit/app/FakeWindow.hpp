#pragma once

#include <string>

#include "platform/ui/Window.hpp"

namespace nb::test {

// A window without a toolkit: it keeps what it is given and counts chrome changes.
class FakeWindow final : public Window {
 public:
  explicit FakeWindow(std::string name, bool visible = true)
      : name(std::move(name)), visible(visible) {}

  std::string title() const override { return title_; }
  void setTitle(const std::string& title) override { title_ = title; }
  bool isVisible() const override { return visible; }
  void present() override { ++presentCount; }
  WindowChrome chrome() const override { return chrome_; }
  void applyChrome(const WindowChrome& chrome) override {
    if (chrome == chrome_) return;
    chrome_ = chrome;
    ++chromeChanges;
  }

  std::string name;
  bool visible;
  int presentCount = 0;
  int chromeChanges = 0;

 private:
  std::string title_;
  WindowChrome chrome_;
};

}  // namespace nb::test
