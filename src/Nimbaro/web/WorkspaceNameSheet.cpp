/*
 * Builds a dark, fixed-width card with a title, one text entry, an optional wrapping hint and a
 * button row, and hands every user action to the callbacks in `Actions`. The constructor installs
 * the card's CSS, then appends the children in display order. Edits in the entry go to
 * `textChanged`. Return in the entry and the primary button both go through `pressReturn`, and the
 * Cancel button and Escape both go through `pressEscape`. Because `pressReturn` checks the primary
 * button's sensitivity, `setPrimaryEnabled` gates the keyboard shortcut as well as the click. Any
 * callback may be empty and is checked before it is called.
 */
#include "Nimbaro/web/WorkspaceNameSheet.hpp"

#include <utility>

#include "Nimbaro/web/views/ShellStyling.hpp"
#include "platform/ui/AccessibleText.hpp"

namespace nb {

namespace {

// The sheet is dark under every theme, and so are its buttons: the theme's own buttons are
// light under a light theme, where the dark window's white text would vanish on them. Every
// label keeps a contrast of at least 4.5:1 to its button, also on a disabled one.
constexpr const char* kCss = R"css(
.nb-sheet { background-color: rgb(7,7,9); padding: 22px; border-radius: 10px;
  border: 1px solid rgba(255,255,255,0.10); box-shadow: 0 12px 32px rgba(0,0,0,0.6); }
.nb-sheet .nb-sheet-title { font-size: 10.5pt; font-weight: 600; color: white; }
.nb-sheet .nb-sheet-hint { font-size: 8.25pt; font-weight: 400; color: rgba(255,255,255,0.55); }
.nb-sheet-backdrop { background-color: rgba(0,0,0,0.45); }
.nb-sheet button.nb-sheet-button {
  background-image: none; background-color: rgba(255,255,255,0.12); color: white;
  border: 1px solid rgba(255,255,255,0.16); box-shadow: none; text-shadow: none; }
.nb-sheet button.nb-sheet-button:hover { background-color: rgba(255,255,255,0.18); }
.nb-sheet button.nb-sheet-button:active { background-color: rgba(255,255,255,0.24); }
.nb-sheet button.nb-sheet-button.suggested-action {
  background-color: rgb(27,106,203); border-color: rgb(27,106,203); }
.nb-sheet button.nb-sheet-button.suggested-action:hover { background-color: rgb(24,96,184); }
.nb-sheet button.nb-sheet-button.suggested-action:active { background-color: rgb(21,84,161); }
.nb-sheet button.nb-sheet-button:disabled,
.nb-sheet button.nb-sheet-button.suggested-action:disabled {
  background-color: rgba(255,255,255,0.06); border-color: rgba(255,255,255,0.08);
  color: rgba(255,255,255,0.55); }
.nb-sheet button.nb-sheet-button label, .nb-sheet button.nb-sheet-button:disabled label {
  color: inherit; }
)css";

// A wrapping label exactly `width` wide, whatever the length of its text.
class FixedWidthLabel final : public Gtk::Label {
 public:
  // Naming the ObjectBase gives this subclass its own GType, which gtkmm needs before it will call
  // the overridden `measure_vfunc`.
  explicit FixedWidthLabel(int width) : Glib::ObjectBase("NbFixedWidthLabel"), width_(width) {
    set_wrap(true);
    // WORD_CHAR breaks between words, and inside a word only when that word alone is longer than
    // the line, so an unbroken long hint still fits the width.
    set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    set_xalign(0);
  }

 protected:
  // Horizontally the label reports `width_` as both its minimum and its natural width, so neither
  // a short nor a long text changes the card's layout.
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
      minimum = natural = width_;
      // -1 reports that there is no baseline.
      minimumBaseline = naturalBaseline = -1;
      return;
    }
    // `forSize` is -1 when the parent asks for a height without giving a width. Using `width_`
    // then returns the height of the text wrapped at the fixed width, so a hint that wraps to two
    // lines at 320 asks for two lines of height rather than one long unwrapped line.
    Gtk::Label::measure_vfunc(orientation, forSize < 0 ? width_ : forSize, minimum, natural,
                              minimumBaseline, naturalBaseline);
  }

 private:
  int width_;
};

}  // namespace

WorkspaceNameSheet::WorkspaceNameSheet(const ContentViewModel::SheetSpec& spec,
                                       const std::string& text, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14), spec_(spec), actions_(std::move(actions)) {
  views::installStyles(kCss);
  add_css_class("nb-sheet");
  // The card asks for 380 wide. With no expansion, centred and top-aligned, it stays at that size
  // inside whatever holds it.
  set_size_request(width, -1);
  set_hexpand(false);
  set_vexpand(false);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::START);

  title_.set_text(std::string(spec_.title));
  title_.add_css_class("nb-sheet-title");
  append(title_);

  field_.set_placeholder_text(std::string(spec_.placeholder));
  // The sheet's title names its field.
  AccessibleText::labelledBy(field_, title_);
  field_.set_size_request(fieldWidth, -1);
  field_.set_halign(Gtk::Align::CENTER);
  // The initial text is set before the changed handler is connected, so filling in the field does
  // not report a `textChanged`.
  field_.set_text(text);
  field_.signal_changed().connect([this] {
    if (actions_.textChanged) actions_.textChanged(field_.get_text());
  });
  // Return in the entry is routed through `pressReturn`, so it is ignored while the primary button
  // is disabled.
  field_.signal_activate().connect([this] { pressReturn(); });
  append(field_);

  if (spec_.hint) {
    // The hint is created only when the spec has one. It is pinned to the field's width, so a long
    // hint wraps under the field instead of widening the card.
    hint_ = std::make_unique<FixedWidthLabel>(fieldWidth);
    hint_->set_text(std::string(*spec_.hint));
    hint_->add_css_class("nb-sheet-hint");
    hint_->set_halign(Gtk::Align::CENTER);
    append(*hint_);
  }

  // Without `hasReset`, `reset_` is never added to the row, and `resetButton()` returns null.
  if (spec_.hasReset) {
    reset_.set_label(std::string(ContentViewModel::resetTitle));
    reset_.add_css_class("nb-sheet-button");
    reset_.signal_clicked().connect([this] {
      if (actions_.reset) actions_.reset();
    });
    buttons_.append(reset_);
  }
  // The expanding spacer pushes Cancel and the primary button to the right edge and leaves Reset
  // at the left.
  spacer_.set_hexpand(true);
  buttons_.append(spacer_);
  cancel_.set_label(std::string(ContentViewModel::cancelTitle));
  cancel_.add_css_class("nb-sheet-button");
  cancel_.signal_clicked().connect([this] { pressEscape(); });
  buttons_.append(cancel_);
  primary_.set_label(std::string(spec_.primaryTitle));
  // `suggested-action` selects the accent-blue rules in the card's CSS.
  primary_.add_css_class("suggested-action");
  primary_.add_css_class("nb-sheet-button");
  primary_.signal_clicked().connect([this] { pressReturn(); });
  buttons_.append(primary_);
  append(buttons_);

  auto keys = Gtk::EventControllerKey::create();
  // In the capture phase the card sees each key before the focused entry does, so Escape cancels
  // even while the entry has focus.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval == GDK_KEY_Escape) {
          pressEscape();
          return true;
        }
        // Any other key goes on to the focused widget, so typing and Return still reach the entry.
        return false;
      },
      false);
  add_controller(keys);
}

WorkspaceNameSheet::~WorkspaceNameSheet() = default;

void WorkspaceNameSheet::setPrimaryEnabled(bool enabled) {
  primary_.set_sensitive(enabled);
}

void WorkspaceNameSheet::focusField() {
  field_.grab_focus();
  // Position -1 puts the cursor after the last character, so the user can keep typing onto the
  // existing text.
  field_.set_position(-1);
}

void WorkspaceNameSheet::pressEscape() {
  if (actions_.cancel) actions_.cancel();
}

void WorkspaceNameSheet::pressReturn() {
  // Both Return and the primary button's click pass through this check on the button's
  // sensitivity.
  if (!primary_.get_sensitive()) return;
  if (actions_.primary) actions_.primary();
}

}  // namespace nb
