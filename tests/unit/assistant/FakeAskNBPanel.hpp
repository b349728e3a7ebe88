#pragma once

#include <memory>
#include <vector>

#include "Nimbaro/assistant/AskNBPanel.hpp"
#include "Nimbaro/assistant/AskNBPanelController.hpp"

namespace nb::test {

// A panel that only records what its controller asks of it, and the requests it was made
// with so a test can play the window's Esc and focus loss.
class FakeAskNBPanel : public AskNBPanel {
 public:
  struct Log {
    int made = 0;
    int presented = 0;
    int orderedOut = 0;
    std::vector<AskNBPanelController::PanelRequest> requests;
    FakeAskNBPanel* panel = nullptr;
  };

  explicit FakeAskNBPanel(std::shared_ptr<Log> log) : log_(std::move(log)) { log_->panel = this; }

  bool isVisible() const override { return visible_; }
  void present() override {
    ++log_->presented;
    visible_ = true;
  }
  void orderOut() override {
    ++log_->orderedOut;
    visible_ = false;
  }

  // A maker that records into `log`.
  static AskNBPanelController::PanelMaker maker(std::shared_ptr<Log> log) {
    return [log](const AskNBPanelController::PanelRequest& request) {
      ++log->made;
      log->requests.push_back(request);
      return std::make_unique<FakeAskNBPanel>(log);
    };
  }

 private:
  std::shared_ptr<Log> log_;
  bool visible_ = false;
};

}  // namespace nb::test
