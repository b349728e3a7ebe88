// When the floating panel has lost the focus, from the keyboard's comings and goings and the
// compositor's activated state, in the orders the display servers send them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/PanelFocus.hpp"

namespace nb {
namespace {

// One report of the display: the keyboard ('K' got it, 'k' lost it), the compositor's
// activation ('A' activated, 'a' deactivated), or a new surface for a new showing ('R' while
// the toolkit still counts the window active, 'r' while it does not).
struct Case {
  std::string name;
  std::string reports;
  int losses;
};

const std::vector<Case> kCases = {
    // X11, or a compositor that never says which window is activated: the keyboard decides.
    {"the keyboard leaves where nobody reports activation", "Kk", 1},
    {"it leaves twice in two showings", "KkrKk", 2},
    {"a showing that starts with the keyboard", "KkRk", 2},
    // The panel is shown and activated, the keyboard enters.
    {"a click into the main window: the keyboard leaves first", "AKka", 1},
    {"a click into the main window: the deactivation comes first", "AKak", 1},
    // sway: a typing tool's virtual keyboard appears while a keyboard is attached. The seat's
    // keyboard changes, and the compositor sends the keyboard's leave and enter at once.
    {"the seat's keyboard is replaced", "AKkK", 0},
    // sway without another keyboard: the tool's keyboard goes when it ends, and the next one
    // enters later.
    {"the seat's only keyboard goes and another comes", "AKkKkK", 0},
    {"the seat's only keyboard goes, then a click elsewhere", "AKka", 1},
    {"activated before any keyboard, then deactivated", "Aa", 1},
    {"the keyboard comes back after the deactivation", "AKkaK", 1},
    // A showing that ended is forgotten: the next one starts with nothing known.
    {"a new showing's keyboard leaves while the old one was activated", "AKrKk", 1},
    {"a new showing is activated anew", "AKRAkK", 0},
};

TEST(PanelFocusTest, LosesTheFocusOnlyWhenItHasNeitherTheKeyboardNorTheActivation) {
  for (const Case& c : kCases) {
    int losses = 0;
    PanelFocus focus([&] { ++losses; });
    for (char report : c.reports) {
      switch (report) {
        case 'K':
          focus.keyboardChanged(true);
          break;
        case 'k':
          focus.keyboardChanged(false);
          break;
        case 'A':
          focus.activationChanged(true);
          break;
        case 'a':
          focus.activationChanged(false);
          break;
        case 'R':
          focus.reset(true);
          break;
        case 'r':
          focus.reset(false);
          break;
        default:
          break;
      }
    }
    EXPECT_EQ(losses, c.losses) << c.name << " (" << c.reports << ")";
  }
}

}  // namespace
}  // namespace nb
