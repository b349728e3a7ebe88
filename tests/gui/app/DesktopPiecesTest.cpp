// Small desktop pieces that need the toolkit: the icons behind the symbol table, the text a
// tab drag carries and what a drop target accepts, and the notification permission dialog.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/notify/AuthorizationPromptDialog.hpp"
#include "platform/ui/SymbolImage.hpp"
#include "platform/ui/TabDragSource.hpp"
#include "platform/ui/TabDropTarget.hpp"
#include "support/GuiTest.hpp"

namespace nb {
namespace {

using test::GuiTest;

// Fixture with no members of its own; the tests below use the main-loop helpers it inherits from
// GuiTest.
class DesktopPiecesTest : public GuiTest {};

// An empty icon name or a typo in the symbol table fails here, and the message names both the
// symbol and the icon it points to.
TEST_F(DesktopPiecesTest, EverySymbolNamesAnIconOfTheTheme) {
  auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
  for (const auto& entry : SymbolImage::entries()) {
    EXPECT_TRUE(theme->has_icon(std::string(entry.iconName)))
        << entry.symbolName << " -> " << entry.iconName;
  }
  EXPECT_TRUE(theme->has_icon(std::string(SymbolImage::fallbackIconName)));
}

// Content is read back as a string value, so a drop target receives exactly the id that was
// dragged; an empty id gives no content at all.
TEST_F(DesktopPiecesTest, ATabDragCarriesTheTabIdAsText) {
  auto content = TabDragSource::content("tab_0F3A");
  ASSERT_TRUE(content);
  Glib::Value<Glib::ustring> value;
  value.init(value.value_type());
  content->get_value(value);
  EXPECT_EQ(value.get(), "tab_0F3A");
  EXPECT_FALSE(TabDragSource::content(""));
  EXPECT_TRUE(TabDragSource::make([] { return std::string("tab_1"); }));
}

// deliver hands text to onDrop and returns its verdict. Empty text or a non-string value never
// reaches onDrop, so only "tab_2" and "refused" are recorded.
TEST_F(DesktopPiecesTest, ADropTargetTakesOnlyNonEmptyText) {
  std::vector<std::string> dropped;
  auto onDrop = [&](const std::string& id) {
    dropped.push_back(id);
    return id != "refused";
  };
  auto text = [](const char* s) {
    Glib::Value<Glib::ustring> v;
    v.init(v.value_type());
    v.set(s);
    return v;
  };
  Glib::Value<int> number;
  number.init(number.value_type());
  number.set(7);

  EXPECT_TRUE(TabDropTarget::deliver(text("tab_2"), onDrop));
  EXPECT_FALSE(TabDropTarget::deliver(text("refused"), onDrop));
  EXPECT_FALSE(TabDropTarget::deliver(text(""), onDrop));
  EXPECT_FALSE(TabDropTarget::deliver(number, onDrop));
  EXPECT_EQ(dropped, (std::vector<std::string>{"tab_2", "refused"}));
  EXPECT_TRUE(TabDropTarget::make(onDrop));
}

// The first visible message dialog among the toplevels; nullptr means the prompt is gone.
Gtk::MessageDialog* openPromptDialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<Gtk::MessageDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

struct PromptCase {
  const char* name;
  int response;
  std::optional<bool> granted;  // none: closed without an answer
};

// Makes gtest print a case by its name rather than by its raw bytes.
void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << c.name;
}

class PromptDialogTest : public GuiTest, public testing::WithParamInterface<PromptCase> {};

// The result of prompt("Nimbaro") is called with 0 and a completion that records every answer, so
// a second call would show up as an extra element.
TEST_P(PromptDialogTest, AnswersOnceWithTheUsersChoice) {
  std::vector<std::optional<bool>> answers;
  AuthorizationPromptDialog::prompt("Nimbaro")(
      0, [&](std::optional<bool> granted) { answers.push_back(granted); });
  Gtk::MessageDialog* dialog = nullptr;
  ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = openPromptDialog()) != nullptr; }));
  EXPECT_EQ(std::string(dialog->property_text().get_value()),
            "“Nimbaro” would like to send you notifications");
  dialog->response(GetParam().response);
  ASSERT_TRUE(runMainLoopUntil([&] { return openPromptDialog() == nullptr; }));
  // Runs pending idle work after the dialog closes, so an answer queued late is still recorded
  // before the count is checked.
  drainMainLoop();
  EXPECT_EQ(answers, std::vector<std::optional<bool>>{GetParam().granted});
}

// Closing the window (DELETE_EVENT) must give no answer at all, as opposed to false; the param
// names become the test names, for example Choices/PromptDialogTest.Closed.
INSTANTIATE_TEST_SUITE_P(Choices, PromptDialogTest,
                         testing::Values(PromptCase{"Allow", Gtk::ResponseType::ACCEPT, true},
                                         PromptCase{"DontAllow", Gtk::ResponseType::REJECT, false},
                                         PromptCase{"Closed", Gtk::ResponseType::DELETE_EVENT,
                                                    std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nb
