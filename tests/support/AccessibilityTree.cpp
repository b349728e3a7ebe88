/*
 * Reads what this process shows on the accessibility bus by running the atspi-walk script as a
 * child process, which writes a JSON report into a temporary directory. The GUI main loop keeps
 * running meanwhile, so that the walker's queries to this process get answered. The report's
 * windows, elements and problems are then copied into plain structures that tests search by role
 * and name or print in messages.
 */
#include "support/AccessibilityTree.hpp"

#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/ChildProcess.hpp"
#include "support/GuiTest.hpp"
#include "support/TempDir.hpp"

namespace nb::test {

bool AccessibleElement::has(const std::string& state) const {
  return std::find(states.begin(), states.end(), state) != states.end();
}

std::optional<AccessibilityTree> AccessibilityTree::read(std::chrono::milliseconds limit) {
  TempDir dir;
  const std::filesystem::path report = dir.path() / "tree.json";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  // The walker gets half the limit in whole seconds as its own timeout, but at least 1: 90 s gives
  // 45, and 1500 ms gives 1 second, halved to 0, raised to 1.
  ChildProcess walker(std::string(NB_SOURCE_DIR) + "/tests/support/atspi-walk",
                      {{std::to_string(getpid()), report.string(), "--timeout",
                        std::to_string(std::max<long long>(seconds / 2, 1))},
                       {},
                       {}});
  std::optional<int> status;
  const bool ended = GuiTest::runMainLoopUntil(
      [&] {
        // Polls without waiting and keeps the first exit status seen while the walker still runs.
        if (!status && walker.running()) status = walker.waitForExit(std::chrono::milliseconds(0));
        return !walker.running();
      },
      limit);
  // A timeout, a walker that ended before a status was recorded, or a nonzero exit all count as
  // failure.
  if (!ended || status.value_or(1) != 0) {
    ADD_FAILURE() << "atspi-walk did not read the tree (status "
                  << (status ? std::to_string(*status) : std::string("none"))
                  << "): " << walker.standardError();
    return std::nullopt;
  }
  std::ifstream in(report);
  // Parses without throwing, so a malformed report yields no tree instead of an exception.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  AccessibilityTree tree;
  for (const auto& window : json.at("windows")) {
    tree.windows.push_back(window.at("name").get<std::string>());
    for (const auto& e : window.at("elements")) {
      AccessibleElement element;
      for (const auto& step : e.at("path")) {
        // Steps are joined with " > ", so ["frame Main", "push button OK"] becomes "frame Main >
        // push button OK".
        element.path += (element.path.empty() ? "" : " > ") + step.get<std::string>();
      }
      element.role = e.at("role").get<std::string>();
      element.name = e.at("name").get<std::string>();
      element.description = e.at("description").get<std::string>();
      element.states = e.at("states").get<std::vector<std::string>>();
      tree.elements.push_back(std::move(element));
    }
  }
  tree.problems = json.at("problems").get<std::vector<std::string>>();
  return tree;
}

std::vector<const AccessibleElement*> AccessibilityTree::find(const std::string& role,
                                                              const std::string& name) const {
  std::vector<const AccessibleElement*> found;
  for (const auto& e : elements) {
    // The pointers point into `elements` and stay valid only while this tree lives unchanged.
    if (e.role == role && e.name == name) found.push_back(&e);
  }
  return found;
}

std::string AccessibilityTree::problemText() const {
  std::string text;
  for (const auto& p : problems) text += p + "\n";
  return text;
}

}  // namespace nb::test
