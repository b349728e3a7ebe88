/*
 * Turns the argument list into one action and its values: --add, --remove, --list, --help or -h
 * and --version each set the action, at most once, while --family and --extension only set values.
 * Checks that need the whole list run after the loop: --add needs a family, and a family without
 * --add is refused.
 */
#include "platform/widgethost/WidgetHostCommandLine.hpp"

#include <charconv>

namespace nb {

const char* WidgetHostCommandLine::usage() {
  return "Usage: nimbaro-widgets [--extension PATH]\n"
         "       nimbaro-widgets --add KIND --family small|medium|large\n"
         "       nimbaro-widgets --remove ID\n"
         "       nimbaro-widgets --list\n"
         "       nimbaro-widgets --help | --version\n"
         "Without an action, shows the placed widgets on the desktop.\n";
}

WidgetHostCommandLine WidgetHostCommandLine::parse(const std::vector<std::string>& arguments) {
  WidgetHostCommandLine out;
  bool haveAction = false;
  std::optional<WidgetFamily> family;
  // A second action in any order is refused, naming the option that clashed: "--list --help" names
  // --help.
  auto setAction = [&](Action a, const std::string& option) {
    if (haveAction)
      throw UsageError("Only one of --add, --remove, --list, --help and --version at a time (" +
                       option + ").");
    haveAction = true;
    out.action = a;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Consumes the next argument as this option's value and advances i so the loop skips it;
    // "--add" last in the list throws "--add needs a value."
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError(arg + " needs a value.");
      return arguments[++i];
    };
    if (arg == "--add") {
      setAction(Action::add, arg);
      out.kind = value();
    } else if (arg == "--family") {
      const std::string& name = value();
      family = widgetFamilyFromName(name);
      // extraLarge is a known name but is refused like an unknown one.
      if (!family || *family == WidgetFamily::systemExtraLarge) {
        throw UsageError("Unknown family \"" + name + "\": use small, medium or large.");
      }
    } else if (arg == "--remove") {
      setAction(Action::remove, arg);
      const std::string& text = value();
      int id = 0;
      // The whole text must parse to a positive int: "12x", "-3", "0" and a number past int's
      // range are all refused.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
      if (ec != std::errc() || end != text.data() + text.size() || id <= 0) {
        throw UsageError("--remove takes the id that --list shows, not \"" + text + "\".");
      }
      out.id = id;
    } else if (arg == "--list") {
      setAction(Action::list, arg);
    } else if (arg == "--help" || arg == "-h") {
      setAction(Action::help, arg);
    } else if (arg == "--version") {
      setAction(Action::version, arg);
    } else if (arg == "--extension") {
      // A repeated --extension, like a repeated --family, keeps the last value.
      out.extensionPath = value();
    } else {
      throw UsageError("Unknown argument \"" + arg + "\".");
    }
  }
  if (out.action == Action::add) {
    if (!family) throw UsageError("--add needs --family small, medium or large.");
    out.family = *family;
  } else if (family) {
    throw UsageError("--family goes with --add.");
  }
  return out;
}

}  // namespace nb
