#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Nimbaro/assistant/SpeechDictation.hpp"
#include "platform/foundation/URL.hpp"

namespace Gtk {
class Widget;
}

namespace nb {

class AskNBViewModel;

// The whole content of the floating assistant panel: a dark translucent card 720 wide with a
// header, the question field with its microphone and send or stop button, the streamed
// reasoning, the rendered answer with ticker chips, follow-up chips, an error line and a
// footer with the save button. Made once with the panel; redraws from the model's published
// values. Main thread only.
class AskNBView {
 public:
  static constexpr int width = 720;

  // Opens a chart ticker's deep link; Workspace::shared().openURL() unless a test gives one.
  using URLOpener = std::function<bool(const URL&)>;

  // `dictation` null: dictation from the system's microphone and recognizer.
  AskNBView(std::shared_ptr<AskNBViewModel> viewModel, std::function<void()> onDismiss,
            URLOpener openURL = {}, std::unique_ptr<SpeechDictation> dictation = nullptr);
  ~AskNBView();
  AskNBView(const AskNBView&) = delete;
  AskNBView& operator=(const AskNBView&) = delete;

  Gtk::Widget& widget();
  // Called after every change of what the card shows, so its window can follow its height.
  void setContentChanged(std::function<void()> handler);
  // Puts the keyboard focus into the question field (the panel calls it when it is shown).
  void focusPrompt();
  // True while the view's own dialog (the dictation alert) is open: the panel then keeps
  // itself shown although it is not the active window.
  bool hasOpenDialog() const;

  // The view's own state.
  bool thinkingExpanded() const;
  const std::optional<std::string>& savedReportId() const;
  bool saveInFlight() const;
  SpeechDictation& dictation();

  // Actions, as the buttons run them.
  void submit();
  void openTicker(const std::string& ticker);
  void askFollowup(const std::string& text);
  void saveTranscript();

  // The deep link of a chart chip: "nimbaro://stock-detail?ticker=" and the upper-cased ticker.
  static std::optional<URL> tickerURL(const std::string& ticker);
  // Whether the send button is enabled for `prompt` (spaces and tabs do not count; line breaks
  // do, though sending trims them).
  static bool canSend(const std::string& prompt);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
