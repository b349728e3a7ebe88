#pragma once

// The criticals and warnings the toolkit (GTK, GDK, GSK, GLib, Pango) logs while an object of
// this class lives, kept for the test to look at as well as printed as ever: a GUI test fails
// on them, as they tell of a fault a screenshot may not show (overlapping widgets, a widget
// measured against its own rules).
#include <memory>
#include <string>
#include <vector>

namespace nb::test {

class ToolkitWarnings {
 public:
  ToolkitWarnings();
  ~ToolkitWarnings();
  ToolkitWarnings(const ToolkitWarnings&) = delete;
  ToolkitWarnings& operator=(const ToolkitWarnings&) = delete;

  // "Domain-LEVEL: message", one each, in the order they were logged.
  std::vector<std::string> messages() const;
  // The messages one a line, for a failure message.
  std::string text() const;

  // From now on, every such message fails the test that runs (or the program, between tests),
  // but for the few the toolkit gives on its own that no program can avoid. For the GUI tests.
  static void failTestsOnThem();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb::test
