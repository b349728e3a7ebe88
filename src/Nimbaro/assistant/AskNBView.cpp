#include "Nimbaro/assistant/AskNBView.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <NimbaroResources.hpp>

#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/assistant/FlowLayoutManagerView.hpp"
#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "Nimbaro/assistant/SpeechDictation.hpp"
#include "Nimbaro/assistant/StreamingAnswerRenderer.hpp"
#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/shared/StockDetailLink.hpp"
#include "Nimbaro/web/views/ShellStyling.hpp"
#include "platform/foundation/CssColor.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/FloatingPanel.hpp"
#include "platform/ui/ModalDialog.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

namespace {

std::string rgba(const Color& c, double opacity = 1.0) {
  return cssColor(c, opacity);
}

// The palette colour a stylesheet names ("accent", "textPrimary"...); none for any other name.
std::optional<Color> paletteColor(std::string_view name) {
  if (name == "accent") return Palette::accent();
  if (name == "textPrimary") return Palette::textPrimary();
  if (name == "textSecondary") return Palette::textSecondary();
  if (name == "bearish") return Palette::bearish();
  if (name == "background") return Palette::background();
  if (name == "surface") return Palette::surface();
  return std::nullopt;
}

// The stylesheet resource with its "{{...}}" fields filled in (see AskNBStyle.css).
std::string styles() {
  const std::string_view sheet = resources::AskNBStyle;
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = sheet.find("{{", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = sheet.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    out.append(sheet.substr(at, open - at));
    const std::string_view field = sheet.substr(open + 2, close - open - 2);
    const std::size_t space = field.find(' ');
    const std::string_view name = field.substr(0, space);
    if (name == "composited") {
      out.append(FloatingPanel::compositedClass);
    } else if (auto color = paletteColor(name)) {
      // Read in the C locale's notation whatever the process's locale is.
      double opacity = 1.0;
      if (space != std::string_view::npos) {
        const std::string_view share = field.substr(space + 1);
        std::from_chars(share.data(), share.data() + share.size(), opacity);
      }
      out.append(rgba(*color, opacity));
    }
    at = close + 2;
  }
  out.append(sheet.substr(at));
  return out;
}

// The card's width inside its 16-point margins.
constexpr int kInnerWidth = AskNBView::width - 32;

// The least width of the answer's labels, in characters, well inside the card. Without one,
// GTK finds a wrapping label's least width by laying its text out at no width at all, a line
// per word or character: for a long text that costs many times its layout at the card's
// width, again at every change.
constexpr int kMeasuredChars = 40;

Gtk::Image* symbol(std::string_view name, int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  views::setSymbol(*image, name, size);
  return image;
}

Gtk::Widget* spacer() {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->set_hexpand(true);
  return box;
}

}  // namespace

struct AskNBView::Impl {
  std::shared_ptr<AskNBViewModel> model;
  std::function<void()> onDismiss;
  URLOpener openURL;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // View state.
  bool thinkingExpanded = true;
  std::optional<std::string> savedReportId;
  // The model's session the report was saved in: a later session can be saved again.
  std::uint64_t savedInSession = 0;
  bool saveInFlight = false;
  std::unique_ptr<SpeechDictation> dictation;

  Gtk::Box card{Gtk::Orientation::VERTICAL, 12};
  Gtk::Label tickerBadge;
  Gtk::TextView field;
  Gtk::Label placeholder{"Ask anything about a stock, ETF, or the market\u2026"};
  Gtk::ScrolledWindow fieldScroll;
  Gtk::Button micButton;
  Gtk::Image micImage;
  Gtk::Button stopButton;
  Gtk::Button sendButton;
  Gtk::Image sendImage;
  Gtk::Box reasoning{Gtk::Orientation::VERTICAL, 0};
  Gtk::Image chevron;
  Gtk::Label reasoningTitle;
  Gtk::ScrolledWindow thinkingScroll;
  Gtk::Label thinkingText;
  Gtk::Box answerBlock{Gtk::Orientation::VERTICAL, 8};
  Gtk::ScrolledWindow answerScroll;
  // The rendered answer: labels of the finished blocks, which keep their layout while the
  // answer streams on, and labels of the open tail, the only ones set again for a piece.
  // A block longer than kSegmentBytes stands in several labels (StyledText::segments), so
  // that a piece lays out at most the tail's last segment again, and a long word wraps in
  // the panel's width without one enormous layout. A frame lays out at most
  // kLayoutBytesPerFrame of new text: the rest of an answer given at once follows in the
  // next frames.
  static constexpr std::size_t kSegmentBytes = 4096;
  static constexpr std::size_t kLayoutBytesPerFrame = 12 * 1024;
  static constexpr std::size_t kLabelsPerFrame = 48;
  // A word longer than this may break every kWordBreakEvery bytes (a zero-width space).
  static constexpr std::size_t kLongWordBytes = 256;
  static constexpr std::size_t kWordBreakEvery = 16;
  static std::vector<StyledText> segmentsOf(const StyledText& text) {
    return text.breakingLongWords(kLongWordBytes, kWordBreakEvery).segments(kSegmentBytes);
  }
  Gtk::Box answerText{Gtk::Orientation::VERTICAL, 0};
  std::vector<Gtk::Label*> answerBlocks;
  // Segments of finished blocks not laid out yet, in order, as markup.
  std::deque<std::string> pendingBlockMarkup;
  static constexpr std::size_t kBlockLabelBytes = 2 * 1024;
  std::string lastBlockMarkup;  // of the last finished blocks' label
  std::size_t queuedBlocks = 0;
  Gtk::Label answerTail;  // the tail's first segment
  std::vector<Gtk::Label*> tailLabels;
  std::vector<std::string> tailMarkups;        // what the tail's labels show
  std::vector<std::string> wantedTailMarkups;  // what they are to show
  // More of the answer waits for the next frame.
  bool answerMore = false;
  // Text laid out for the answer: a large answer's memory is given back to the system once
  // it has gone.
  static constexpr std::size_t kGiveBackBytes = 1024 * 1024;
  std::size_t answerBytes = 0;
  sigc::connection trimLater;
  void giveBackMemory();
  Gtk::Label& addAnswerLabel(bool inTail);
  StreamingAnswerRenderer answerRenderer;
  // The answer area keeps the end of the answer in view as it grows, until the user scrolls
  // away from the end; scrolling back to the end follows it again.
  bool followAnswerEnd = true;
  bool scrollingToAnswerEnd = false;
  void followAnswer();
  // Wraps as the follow-ups do: in one row, many chips would widen the panel past its 720.
  Gtk::Box chartChips;
  std::vector<std::string> shownChartTickers;
  Gtk::Box followupBlock{Gtk::Orientation::VERTICAL, 8};
  Gtk::Box followupChips;
  std::vector<std::string> shownFollowups;
  Gtk::Box errorRow{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label errorText;
  Gtk::Button saveButton;
  Gtk::Box saveLabel{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Spinner saveSpinner;
  Gtk::Image saveImage;
  Gtk::Label saveText;
  std::shared_ptr<Gtk::MessageDialog> alert;

  bool updatingField = false;
  std::function<void()> contentChanged;

  // Streamed pieces arrive far faster than frames: the answer, the reasoning and the save
  // button are marked stale and redrawn once per frame, at the start of the shown card's next
  // frame (before its layout and paint), so all the pieces of one frame cost one render and
  // one layout. A card that is not shown takes them in on the main loop's next idle turn.
  bool answerStale = false;
  bool thinkingStale = false;
  bool saveStale = false;
  sigc::connection idleFlush;
  guint frameFlush = 0;
  void scheduleFlush();
  void cancelFlush();
  void flush();

  // A scrolled area as tall as its content up to `limit`: its minimum height is set so the
  // panel, whose height follows its content, grows and shrinks with it.
  static void fitScroll(Gtk::ScrolledWindow& scroll, Gtk::Widget& content, int width, int limit) {
    // At the width it is laid out at once shown: measured at another, every text in it would
    // be laid out twice at each change, once for the measure and again for the frame.
    if (content.get_width() > 0) width = content.get_width();
    int minimum = 0, natural = 0, minBaseline = 0, natBaseline = 0;
    content.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minBaseline, natBaseline);
    scroll.set_min_content_height(std::min(natural, limit));
  }
  void changed() {
    if (contentChanged) contentChanged();
  }
  std::vector<Subscription> subscriptions;

  void build(AskNBView& view);
  void showPrompt(const std::string& prompt);
  void showStreaming(bool streaming);
  void showThinking();
  void showAnswer();
  void showAnswerBlocks(const StreamingAnswerRenderer::Change& change);
  void setUpAnswerLabel(Gtk::Label& label);
  void showFollowups();
  void showError();
  void showSave();
  void showDictation();
  void showDictationError();
  static Task<void> runSave(std::weak_ptr<bool> alive, Impl* d,
                            std::shared_ptr<AskNBViewModel> model);
};

void AskNBView::Impl::build(AskNBView& view) {
  views::installStyles(styles().c_str());
  card.add_css_class("asknb-card");
  card.set_size_request(AskNBView::width, -1);
  card.set_halign(Gtk::Align::START);
  card.set_valign(Gtk::Align::START);

  // Header.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* sparkles = symbol("sparkles", 14);
  sparkles->add_css_class("asknb-accent");
  AccessibleText::decorative(*sparkles);
  header->append(*sparkles);
  auto* title = Gtk::make_managed<Gtk::Label>("Ask NB");
  title->add_css_class("asknb-title");
  header->append(*title);
  tickerBadge.add_css_class("asknb-badge");
  header->append(tickerBadge);
  header->append(*spacer());
  auto* escHint = Gtk::make_managed<Gtk::Label>("Esc to dismiss");
  escHint->add_css_class("asknb-hint");
  header->append(*escHint);
  card.append(*header);

  // Question box.
  auto* promptRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  promptRow->add_css_class("asknb-prompt");
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  field.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
  field.set_accepts_tab(false);
  field.set_hexpand(true);
  fieldScroll.set_child(field);
  AccessibleText::name(field, "Question");
  AccessibleText::name(fieldScroll, "Question");
  fieldScroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  fieldScroll.set_propagate_natural_height(true);
  fieldScroll.set_max_content_height(4 * 22);  // four lines of 16-point text, then it scrolls
  fieldScroll.set_hexpand(true);
  overlay->set_child(fieldScroll);
  placeholder.add_css_class("asknb-placeholder");
  placeholder.set_halign(Gtk::Align::START);
  placeholder.set_valign(Gtk::Align::START);
  placeholder.set_can_target(false);
  overlay->add_overlay(placeholder);
  overlay->set_hexpand(true);
  promptRow->append(*overlay);

  field.get_buffer()->signal_changed().connect([this] {
    if (updatingField) return;
    model->prompt = std::string(field.get_buffer()->get_text());
  });
  // Return sends (Shift+Return starts a new line); it does not stop dictation.
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType state) {
        if ((key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) &&
            (state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                      Gdk::ModifierType::ALT_MASK)) == Gdk::ModifierType{}) {
          model->send();
          return true;
        }
        return false;
      },
      false);
  field.add_controller(keys);

  // The prompt row's buttons, pressed with the pointer, leave the keyboard in the field.
  micButton.add_css_class("flat");
  micButton.set_focus_on_click(false);
  micButton.set_child(micImage);
  AccessibleText::decorative(micImage);
  micButton.set_valign(Gtk::Align::CENTER);
  micButton.signal_clicked().connect([this] { dictation->toggle(); });
  promptRow->append(micButton);

  stopButton.add_css_class("flat");
  stopButton.set_focus_on_click(false);
  auto* stopImage = symbol("stop.circle.fill", 18);
  stopImage->add_css_class("asknb-bearish");
  stopButton.set_child(*stopImage);
  stopButton.set_tooltip_text("Stop streaming");
  AccessibleText::decorative(*stopImage);
  AccessibleText::name(stopButton, "Stop streaming");
  AccessibleText::describe(stopButton, "Stop streaming", "Stop streaming");
  stopButton.set_valign(Gtk::Align::CENTER);
  stopButton.signal_clicked().connect([this] { model->cancel(); });
  promptRow->append(stopButton);

  sendButton.add_css_class("flat");
  sendButton.set_focus_on_click(false);
  views::setSymbol(sendImage, "arrow.up.circle.fill", 22);
  sendButton.set_child(sendImage);
  AccessibleText::name(sendButton, "Send");
  AccessibleText::decorative(sendImage);
  sendButton.set_valign(Gtk::Align::CENTER);
  sendButton.signal_clicked().connect([&view] { view.submit(); });
  promptRow->append(sendButton);
  card.append(*promptRow);

  auto* divider = Gtk::make_managed<Gtk::Box>();
  divider->add_css_class("asknb-divider");
  card.append(*divider);

  // Reasoning.
  reasoning.add_css_class("asknb-reasoning");
  auto* heading = Gtk::make_managed<Gtk::Button>();
  heading->add_css_class("flat");
  auto* headingRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  headingRow->add_css_class("asknb-reasoning-heading");
  chevron.set_pixel_size(10);
  headingRow->append(chevron);
  headingRow->append(reasoningTitle);
  headingRow->append(*spacer());
  heading->set_child(*headingRow);
  // Read without the title's emoji; it shows or hides the reasoning, whose state it carries.
  AccessibleText::name(*heading, "Reasoning");
  AccessibleText::expanded(*heading, thinkingExpanded);
  AccessibleText::decorative(chevron);
  heading->signal_clicked().connect([this] {
    thinkingExpanded = !thinkingExpanded;
    showThinking();
  });
  reasoning.append(*heading);
  thinkingText.add_css_class("asknb-thinking");
  thinkingText.set_wrap(true);
  thinkingText.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  thinkingText.set_xalign(0);
  thinkingText.set_halign(Gtk::Align::FILL);
  thinkingScroll.set_child(thinkingText);
  AccessibleText::name(thinkingScroll, "Reasoning");
  thinkingScroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  thinkingScroll.set_propagate_natural_height(true);
  thinkingScroll.set_max_content_height(80);
  reasoning.append(thinkingScroll);
  card.append(reasoning);

  // Answer.
  answerScroll.add_css_class("asknb-answer");
  answerText.add_css_class("asknb-answer-text");
  answerText.set_valign(Gtk::Align::START);
  setUpAnswerLabel(answerTail);
  answerText.append(answerTail);
  answerScroll.set_child(answerText);
  AccessibleText::name(answerScroll, "Answer");
  answerScroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  answerScroll.set_propagate_natural_height(true);
  answerScroll.set_max_content_height(360);
  answerScroll.get_vadjustment()->signal_changed().connect([this] { followAnswer(); });
  answerScroll.get_vadjustment()->signal_value_changed().connect([this] {
    if (scrollingToAnswerEnd) return;
    auto a = answerScroll.get_vadjustment();
    followAnswerEnd = a->get_value() + a->get_page_size() >= a->get_upper() - 1;
  });
  answerBlock.append(answerScroll);
  chartChips.set_layout_manager(FlowLayoutManagerView::create(8));
  // The rows are always as wide as the card's content (inside its 1-point border too).
  chartChips.set_size_request(kInnerWidth - 2, -1);
  answerBlock.append(chartChips);
  card.append(answerBlock);

  // Follow-ups.
  auto* caption = Gtk::make_managed<Gtk::Label>("FOLLOW UP");
  caption->add_css_class("asknb-caption");
  caption->set_halign(Gtk::Align::START);
  followupBlock.append(*caption);
  followupChips.set_layout_manager(FlowLayoutManagerView::create(8));
  followupBlock.append(followupChips);
  card.append(followupBlock);

  // Error.
  errorRow.add_css_class("asknb-error");
  Gtk::Image* warning = symbol("exclamationmark.triangle.fill", 12);
  AccessibleText::decorative(*warning);
  // GTK 4.8 measures a row of a bare image beside a wrapping label one pixel taller for a
  // given width than for none, and warns of overlapping widgets; in a box of its own the image
  // measures alike both ways.
  auto* warningBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  warningBox->append(*warning);
  errorRow.append(*warningBox);
  errorText.set_wrap(true);
  errorText.set_xalign(0);
  errorText.set_selectable(true);
  errorRow.append(errorText);
  errorRow.append(*spacer());
  card.append(errorRow);

  // Footer.
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  saveButton.add_css_class("asknb-save");
  saveImage.set_pixel_size(11);
  saveLabel.append(saveSpinner);
  saveLabel.append(saveImage);
  saveLabel.append(saveText);
  saveButton.set_child(saveLabel);
  saveButton.signal_clicked().connect([&view] { view.saveTranscript(); });
  footer->append(saveButton);
  footer->append(*spacer());
  auto* footHint =
      Gtk::make_managed<Gtk::Label>("Ctrl+S to save \u00b7 \u21a9 to send \u00b7 Esc to dismiss");
  footHint->add_css_class("asknb-hint");
  footer->append(*footHint);
  card.append(*footer);

  // Ctrl+S saves, Ctrl+D dictates: anywhere in the card.
  auto shortcuts = Gtk::ShortcutController::create();
  shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
  shortcuts->add_shortcut(Gtk::Shortcut::create(
      Gtk::KeyvalTrigger::create(GDK_KEY_s, Gdk::ModifierType::CONTROL_MASK),
      Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        if (saveButton.get_sensitive()) saveButton.activate();
        return true;
      })));
  shortcuts->add_shortcut(Gtk::Shortcut::create(
      Gtk::KeyvalTrigger::create(GDK_KEY_d, Gdk::ModifierType::CONTROL_MASK),
      Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        if (micButton.get_visible()) dictation->toggle();
        return true;
      })));
  card.add_controller(shortcuts);
}

void AskNBView::Impl::followAnswer() {
  auto a = answerScroll.get_vadjustment();
  const double end = a->get_upper() - a->get_page_size();
  // An answer that fits shows its end: the next one is followed from its start.
  if (end <= a->get_lower() + 1) followAnswerEnd = true;
  if (!followAnswerEnd || a->get_value() >= end) return;
  scrollingToAnswerEnd = true;
  a->set_value(end);
  scrollingToAnswerEnd = false;
}

void AskNBView::Impl::scheduleFlush() {
  if (idleFlush.connected() || frameFlush != 0) return;
  if (card.get_mapped()) {
    frameFlush = card.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      frameFlush = 0;
      flush();
      return false;
    });
    return;
  }
  // Below the redraw priority: pieces that are already waiting are all taken in first.
  idleFlush = Glib::signal_idle().connect(
      [this] {
        flush();
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

void AskNBView::Impl::cancelFlush() {
  idleFlush.disconnect();
  if (frameFlush != 0) {
    card.remove_tick_callback(frameFlush);
    frameFlush = 0;
  }
}

void AskNBView::Impl::flush() {
  cancelFlush();
  answerMore = false;
  if (thinkingStale) {
    thinkingStale = false;
    showThinking();
  }
  if (answerStale) {
    answerStale = false;
    showAnswer();
  }
  if (saveStale) {
    saveStale = false;
    showSave();
  }
  if (answerMore) {
    answerStale = true;
    scheduleFlush();
  }
}

void AskNBView::Impl::showPrompt(const std::string& prompt) {
  if (std::string(field.get_buffer()->get_text()) != prompt) {
    updatingField = true;
    field.get_buffer()->set_text(prompt);
    updatingField = false;
  }
  placeholder.set_visible(prompt.empty());
  fitScroll(fieldScroll, field, kInnerWidth - 24 - 70, 4 * 22);
  changed();
  const bool sendable = AskNBView::canSend(prompt);
  sendButton.set_sensitive(sendable);
  views::setClass(sendImage, "asknb-accent", sendable);
  views::setClass(sendImage, "asknb-secondary", !sendable);
}

void AskNBView::Impl::showStreaming(bool streaming) {
  micButton.set_visible(!streaming);
  stopButton.set_visible(streaming);
  sendButton.set_visible(!streaming);
}

void AskNBView::Impl::showThinking() {
  const std::string& thinking = model->thinking.get();
  reasoning.set_visible(!thinking.empty());
  views::setSymbol(chevron, thinkingExpanded ? "chevron.down" : "chevron.right", 10);
  reasoningTitle.set_text(model->isStreaming.get() ? "\U0001F4AD Reasoning\u2026"
                                                   : "\U0001F4AD Reasoning");
  thinkingScroll.set_visible(thinkingExpanded);
  if (Gtk::Widget* heading = reasoning.get_first_child()) {
    AccessibleText::expanded(*heading, thinkingExpanded);
  }
  if (std::string(thinkingText.get_text()) != thinking) thinkingText.set_text(thinking);
  if (thinkingExpanded && !thinking.empty())
    fitScroll(thinkingScroll, thinkingText, kInnerWidth - 16, 80);
  changed();
}

void AskNBView::Impl::setUpAnswerLabel(Gtk::Label& label) {
  label.add_css_class("asknb-answer-block");
  label.set_wrap(true);
  label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  label.set_width_chars(kMeasuredChars);
  label.set_xalign(0);
  label.set_yalign(0);
  label.set_halign(Gtk::Align::FILL);
  label.set_selectable(true);
  // The answer's links open like every other link of the application: ours in the main
  // window, without the desktop's handler, the rest in their default application.
  label.signal_activate_link().connect(
      [this](const Glib::ustring& uri) {
        if (std::optional<URL> url = URL::parse(uri.raw())) openURL(*url);
        return true;
      },
      false);
}

// Blocks stand in labels of their own, one under the other; the blank line that separates
// two blocks in the rendered text leads the later one's first label, so the lines fall where
// they fall in one label holding the whole answer.
Gtk::Label& AskNBView::Impl::addAnswerLabel(bool inTail) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  setUpAnswerLabel(*label);
  if (inTail) {
    answerText.append(*label);
  } else if (answerBlocks.empty()) {
    answerText.insert_child_at_start(*label);
  } else {
    answerText.insert_child_after(*label, *answerBlocks.back());
  }
  return *label;
}

void AskNBView::Impl::showAnswerBlocks(const StreamingAnswerRenderer::Change& change) {
  const auto& blocks = answerRenderer.blocks();
  if (change.restarted) {
    for (Gtk::Label* label : answerBlocks) answerText.remove(*label);
    answerBlocks.clear();
    lastBlockMarkup.clear();
    pendingBlockMarkup.clear();
    queuedBlocks = 0;
  }
  for (std::size_t i = blocks.size() - change.newBlocks; i < blocks.size(); ++i) {
    bool first = true;
    for (const StyledText& segment : segmentsOf(blocks[i])) {
      pendingBlockMarkup.push_back((first && queuedBlocks > 0 ? "\n" : "") + segment.pangoMarkup());
      first = false;
    }
    ++queuedBlocks;
  }
  std::size_t budget = kLayoutBytesPerFrame;
  std::size_t labels = kLabelsPerFrame;
  // Finished blocks share labels up to kBlockLabelBytes of markup: a frame costs every label
  // of the answer a little (measuring, allocating), so a long answer of short blocks stands
  // in few labels. Joined with a line feed, as the labels of two blocks stand one under the
  // other.
  bool lastChanged = false;
  while (!pendingBlockMarkup.empty() && budget > 0 && labels > 0) {
    std::string& markup = pendingBlockMarkup.front();
    const std::size_t size = markup.size();
    if (!answerBlocks.empty() && lastBlockMarkup.size() + 1 + markup.size() <= kBlockLabelBytes) {
      lastBlockMarkup += '\n';
      lastBlockMarkup += markup;
    } else {
      if (lastChanged) answerBlocks.back()->set_markup(lastBlockMarkup);
      answerBlocks.push_back(&addAnswerLabel(false));
      lastBlockMarkup = std::move(markup);
      --labels;
    }
    lastChanged = true;
    answerBytes += size;
    budget -= std::min(budget, size + 64);
    pendingBlockMarkup.pop_front();
  }
  if (lastChanged) answerBlocks.back()->set_markup(lastBlockMarkup);

  // The tail's segments, made again only when the tail has changed; while blocks wait, the
  // tail waits behind them.
  if (change.restarted || change.tailChanged || change.newBlocks > 0) {
    wantedTailMarkups.clear();
    bool first = true;
    for (const StyledText& segment : segmentsOf(answerRenderer.tail())) {
      wantedTailMarkups.push_back((first && queuedBlocks > 0 ? "\n" : "") + segment.pangoMarkup());
      first = false;
    }
  }
  static const std::vector<std::string> none;
  const std::vector<std::string>& markups = pendingBlockMarkup.empty() ? wantedTailMarkups : none;
  if (!pendingBlockMarkup.empty()) answerMore = true;
  if (tailLabels.empty()) tailLabels.push_back(&answerTail);
  // Segments up to date, from the first: those after stay hidden until a frame reaches them.
  std::size_t shown = 0;
  for (; shown < markups.size(); ++shown) {
    const bool known = shown < tailMarkups.size() && tailMarkups[shown] == markups[shown];
    if (known) continue;
    if (budget == 0 || labels == 0) {
      answerMore = true;
      break;
    }
    --labels;
    if (shown == tailLabels.size()) tailLabels.push_back(&addAnswerLabel(true));
    tailLabels[shown]->set_markup(markups[shown]);
    answerBytes += markups[shown].size();
    budget -= std::min(budget, markups[shown].size());
    if (shown >= tailMarkups.size()) tailMarkups.resize(shown + 1);
    tailMarkups[shown] = markups[shown];
  }
  // Labels past the tail's end go (the first stays, empty, for the next answer).
  while (tailLabels.size() > std::max<std::size_t>(markups.size(), 1)) {
    answerText.remove(*tailLabels.back());
    tailLabels.pop_back();
  }
  tailMarkups.resize(std::min(tailMarkups.size(), markups.size()));
  if (markups.empty() && !answerTail.get_text().empty()) answerTail.set_markup("");
  for (std::size_t i = 0; i < tailLabels.size(); ++i) tailLabels[i]->set_visible(i < shown);
  if (change.restarted && !trimLater.connected() && answerBytes > kGiveBackBytes) {
    // After the frame that drew the last of it: the renderer holds that frame's nodes.
    trimLater = Glib::signal_timeout().connect(
        [this] {
          giveBackMemory();
          return false;
        },
        250);
  }
}

void AskNBView::Impl::giveBackMemory() {
  answerBytes = 0;
#if defined(__GLIBC__)
  // The layouts of a long answer are many small blocks of the heap, which the allocator keeps
  // for the process after they are freed.
  malloc_trim(0);
#endif
}

void AskNBView::Impl::showAnswer() {
  const std::string& answer = model->answer.get();
  answerBlock.set_visible(!answer.empty());
  const StreamingAnswerRenderer::Change change = answerRenderer.update(answer);
  showAnswerBlocks(change);
  if (answer.empty()) {
    changed();
    return;
  }
  fitScroll(answerScroll, answerText, kInnerWidth, 360);
  if (answerRenderer.chartTickers() != shownChartTickers) {
    shownChartTickers = answerRenderer.chartTickers();
    while (auto* child = chartChips.get_first_child()) chartChips.remove(*child);
    for (const std::string& ticker : shownChartTickers) {
      auto* chip = Gtk::make_managed<Gtk::Button>();
      chip->add_css_class("flat");
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
      row->add_css_class("asknb-chart-chip");
      row->append(*symbol("chart.bar.xaxis", 11));
      row->append(*Gtk::make_managed<Gtk::Label>("Open " + ticker + " chart \u2192"));
      chip->set_child(*row);
      AccessibleText::symbolAndText(*chip);
      AccessibleText::name(*chip, "Open " + ticker + " chart");
      chip->signal_clicked().connect([this, ticker] {
        // The view outlives its widgets, so `this` is valid while a chip can be clicked.
        if (auto url = AskNBView::tickerURL(ticker)) {
          openURL(*url);
          if (onDismiss) onDismiss();
        }
      });
      chartChips.append(*chip);
    }
  }
  chartChips.set_visible(!shownChartTickers.empty());
  changed();
}

void AskNBView::Impl::showFollowups() {
  const auto& followups = model->followups.get();
  followupBlock.set_visible(!followups.empty() && !model->isStreaming.get());
  changed();
  if (followups == shownFollowups) return;
  shownFollowups = followups;
  while (auto* child = followupChips.get_first_child()) followupChips.remove(*child);
  for (const std::string& text : shownFollowups) {
    auto* chip = Gtk::make_managed<Gtk::Button>();
    chip->add_css_class("flat");
    // A chip goes with the next question's follow-ups: the keyboard stays in the field.
    chip->set_focus_on_click(false);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("asknb-followup");
    chip->set_child(*label);
    AccessibleText::name(*chip, text);
    chip->signal_clicked().connect([this, text] {
      model->prompt = text;
      model->send();
      field.grab_focus();
    });
    followupChips.append(*chip);
  }
}

void AskNBView::Impl::showError() {
  const auto& error = model->error.get();
  errorRow.set_visible(error.has_value());
  errorText.set_text(error.value_or(""));
  changed();
}

void AskNBView::Impl::showSave() {
  if (savedReportId && savedInSession != model->session()) savedReportId.reset();
  saveSpinner.set_visible(saveInFlight);
  saveSpinner.set_spinning(saveInFlight);
  saveImage.set_visible(!saveInFlight);
  views::setSymbol(saveImage, savedReportId ? "checkmark.circle.fill" : "square.and.arrow.down",
                   11);
  saveText.set_text(savedReportId ? "Saved" : "Save");
  AccessibleText::name(saveButton, savedReportId ? "Saved" : "Save");
  AccessibleText::decorative(saveImage);
  saveButton.set_sensitive(!model->transcript.empty() && !saveInFlight && !savedReportId);
}

void AskNBView::Impl::showDictation() {
  const bool recording = dictation->isRecording.get();
  views::setSymbol(micImage, recording ? "mic.fill" : "mic", 18);
  views::setClass(micImage, "asknb-accent", recording);
  views::setClass(micImage, "asknb-secondary", !recording);
  const std::string micTitle = recording ? "Stop dictation" : "Speak your question";
  micButton.set_tooltip_text(micTitle);
  AccessibleText::name(micButton, micTitle);
  AccessibleText::describe(micButton, micTitle, micTitle);
}

void AskNBView::Impl::showDictationError() {
  const auto& error = dictation->error.get();
  if (!error) {
    if (alert) {
      auto closing = std::move(alert);
      // The keyboard goes back to the panel's question field.
      ModalDialog::handBackKeyboard(*closing);
      closing->hide();
      field.grab_focus();
    }
    return;
  }
  if (alert) {
    alert->set_secondary_text(*error);
    return;
  }
  auto* root = dynamic_cast<Gtk::Window*>(card.get_root());
  alert = std::make_shared<Gtk::MessageDialog>("Dictation error", false, Gtk::MessageType::WARNING,
                                               Gtk::ButtonsType::NONE, true);
  alert->set_secondary_text(*error);
  alert->add_button("OK", Gtk::ResponseType::OK);
  if (root) alert->set_transient_for(*root);
  alert->set_hide_on_close(true);
  alert->signal_response().connect([this](int) { dictation->error = std::nullopt; });
  alert->present();
}

AskNBView::AskNBView(std::shared_ptr<AskNBViewModel> viewModel, std::function<void()> onDismiss,
                     URLOpener openURL, std::unique_ptr<SpeechDictation> dictation)
    : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.dictation = dictation ? std::move(dictation) : std::make_unique<SpeechDictation>();
  d.model = std::move(viewModel);
  d.onDismiss = std::move(onDismiss);
  d.openURL = openURL ? std::move(openURL)
                      : [](const URL& url) { return Workspace::shared().openURL(url); };
  d.build(*this);

  AskNBViewModel& m = *d.model;
  d.subscriptions.push_back(m.prompt.subscribe([&d](const std::string& p) { d.showPrompt(p); }));
  d.subscriptions.push_back(m.ticker.subscribe([&d](const std::string& t) {
    d.tickerBadge.set_text(t);
    d.tickerBadge.set_visible(!t.empty());
  }));
  d.subscriptions.push_back(m.isStreaming.subscribe([&d](bool streaming) {
    // The end of a stream shows its last pieces at once, with the follow-ups.
    d.flush();
    d.thinkingExpanded = streaming;
    d.showStreaming(streaming);
    d.showThinking();
    d.showFollowups();
    d.showSave();
  }));
  d.subscriptions.push_back(m.thinking.onChange([&d](const std::string& t) {
    // The reasoning block appears with its first piece; what follows only grows its text.
    if (!d.reasoning.get_visible() && !t.empty()) return d.showThinking();
    d.thinkingStale = true;
    d.scheduleFlush();
  }));
  d.subscriptions.push_back(m.answer.onChange([&d](const std::string& a) {
    if (!a.empty() && d.thinkingExpanded) {
      d.thinkingExpanded = false;
      d.thinkingStale = true;
    }
    d.answerStale = true;
    d.scheduleFlush();
  }));
  d.showAnswer();
  d.subscriptions.push_back(
      m.followups.subscribe([&d](const std::vector<std::string>&) { d.showFollowups(); }));
  d.subscriptions.push_back(
      m.error.subscribe([&d](const std::optional<std::string>&) { d.showError(); }));
  // The transcript and the session change only together with published values; the save
  // button follows them, with the pieces' flush.
  d.subscriptions.push_back(m.objectWillChange.connect([&d] {
    d.saveStale = true;
    d.scheduleFlush();
  }));

  SpeechDictation& dict = *d.dictation;
  d.subscriptions.push_back(dict.isRecording.subscribe([&d](bool recording) {
    // A start that was still asking for permissions when the panel went away records nothing
    // into a panel nobody sees.
    if (recording && !d.card.get_mapped()) return d.dictation->stop();
    d.showDictation();
  }));
  d.subscriptions.push_back(dict.transcript.onChange([&d](const std::string& t) {
    if (d.dictation->isRecording.get() && !t.empty()) d.model->prompt = t;
  }));
  d.subscriptions.push_back(
      dict.error.subscribe([&d](const std::optional<std::string>&) { d.showDictationError(); }));
  d.showSave();
}

AskNBView::~AskNBView() {
  impl_->subscriptions.clear();
  impl_->cancelFlush();
  impl_->trimLater.disconnect();
  impl_->alive.reset();
  if (impl_->alert) impl_->alert->hide();
}

Gtk::Widget& AskNBView::widget() {
  return impl_->card;
}

void AskNBView::setContentChanged(std::function<void()> handler) {
  impl_->contentChanged = std::move(handler);
}

void AskNBView::focusPrompt() {
  impl_->field.grab_focus();
}

bool AskNBView::hasOpenDialog() const {
  return impl_->alert && impl_->alert->get_visible();
}

bool AskNBView::thinkingExpanded() const {
  return impl_->thinkingExpanded;
}

const std::optional<std::string>& AskNBView::savedReportId() const {
  return impl_->savedReportId;
}

bool AskNBView::saveInFlight() const {
  return impl_->saveInFlight;
}

SpeechDictation& AskNBView::dictation() {
  return *impl_->dictation;
}

void AskNBView::submit() {
  if (impl_->dictation->isRecording.get()) impl_->dictation->stop();
  impl_->model->send();
}

void AskNBView::openTicker(const std::string& ticker) {
  auto url = tickerURL(ticker);
  if (!url) return;
  impl_->openURL(*url);
  if (impl_->onDismiss) impl_->onDismiss();
}

void AskNBView::askFollowup(const std::string& text) {
  impl_->model->prompt = text;
  impl_->model->send();
}

Task<void> AskNBView::Impl::runSave(std::weak_ptr<bool> alive, Impl* d,
                                    std::shared_ptr<AskNBViewModel> model) {
  const std::uint64_t session = model->session();
  auto id = co_await model->saveReport();
  if (alive.expired()) co_return;
  // A report of a session that has ended meanwhile is saved, but the new one is not.
  if (id && model->session() == session) {
    d->savedReportId = id;
    d->savedInSession = session;
  }
  d->saveInFlight = false;
  d->showSave();
}

void AskNBView::saveTranscript() {
  Impl& d = *impl_;
  if (d.saveInFlight) return;
  d.saveInFlight = true;
  d.showSave();
  (void)spawn(Impl::runSave(d.alive, &d, d.model));
}

std::optional<URL> AskNBView::tickerURL(const std::string& ticker) {
  return URL::parse(StockDetailLink::text(text::uppercased(ticker)));
}

bool AskNBView::canSend(const std::string& prompt) {
  return !text::trimmingSpacesAndTabs(prompt).empty();
}

}  // namespace nb
