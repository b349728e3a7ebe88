#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nb {

// A modal alert that asks for one line of text: a message, an informative text, a text field
// and a row of buttons, the first of which is the default. The row is laid out the other way
// round, the default button at its right end (GNOME's order). The field has the keyboard focus
// at once; Enter chooses the first button and Escape (or closing the window) the button
// titled "Cancel". It runs on the main loop without blocking it: the answer comes to a
// completion. Main thread only.
class TextEntryAlert {
 public:
  static constexpr const char* cancelTitle = "Cancel";

  struct Configuration {
    std::string messageText;
    std::string informativeText;
    // In order; the first is the default button, drawn last (rightmost).
    std::vector<std::string> buttons;
    std::string placeholder;
    int fieldWidth = 240;
    int fieldHeight = 24;
  };

  struct Response {
    // Index into Configuration::buttons of the chosen button; none when the alert was dismissed
    // and no button is titled "Cancel".
    std::optional<std::size_t> button;
    // The field's text when the alert closed.
    std::string text;
  };

  // Shows the alert in front of the application's active window and calls `completion`
  // once, with the answer, after it has closed. Throws std::invalid_argument for a
  // configuration without buttons.
  static void run(Configuration configuration, std::function<void(Response)> completion);
};

}  // namespace nb
