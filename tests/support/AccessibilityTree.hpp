#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nb::test {

// One element of a window as a screen reader reads it over AT-SPI.
struct AccessibleElement {
  std::string path;  // the roles and names from its window down, for messages
  std::string role;  // AT-SPI's role name: "push button", "check box", "page tab"
  std::string name;
  std::string description;
  std::vector<std::string> states;  // AT-SPI's state names: "focusable", "expanded"

  bool has(const std::string& state) const;
};

// What this process shows on the accessibility bus, read by tests/support/atspi-walk in a
// process of its own (a reader asks this process, whose main loop must run meanwhile).
// Needs the accessibility bus of the test's session: cases named ...Accessib... get it
// (tests/support/gui-session).
struct AccessibilityTree {
  std::vector<std::string> windows;  // the titles read for each window
  std::vector<AccessibleElement> elements;
  // What a person would miss: unnamed controls, type names, titles missing, names read
  // twice, check boxes without their state.
  std::vector<std::string> problems;

  // Walks the tree now, with a limit of real time; none when the walk failed or timed out.
  [[nodiscard]] static std::optional<AccessibilityTree> read(
      std::chrono::milliseconds limit = std::chrono::seconds(90));

  // The elements of a role with exactly this name.
  std::vector<const AccessibleElement*> find(const std::string& role,
                                             const std::string& name) const;
  // The problems, one a line, for a test's message.
  std::string problemText() const;
};

}  // namespace nb::test
