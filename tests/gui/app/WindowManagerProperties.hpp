#pragma once

// What the window manager has of the test display's windows, read with xprop as a desktop's
// taskbar or window switcher reads them: the active window, a window's name, type and state.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nb::test::wm {

// xprop's output for these arguments; empty when it fails.
inline std::string xprop(const std::string& arguments) {
  // UTF-8 names come out as they are, not escaped.
  const std::string command = "LC_ALL=C.UTF-8 xprop " + arguments + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

inline std::string idArgument(unsigned long xid) {
  return "-id " + std::to_string(xid);
}

// A condition for GuiTest::runMainLoopUntil that asks the window manager (starts xprop) only
// every `interval`: a wait that started a process at every turn of the main loop would slow
// the loop, and the web engine's work on it, to a crawl.
inline std::function<bool()> throttled(
    std::function<bool()> check,
    std::chrono::milliseconds interval = std::chrono::milliseconds(100)) {
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return [check = std::move(check), interval, last] {
    const auto now = std::chrono::steady_clock::now();
    if (now - *last < interval) return false;
    *last = now;
    return check();
  };
}

// The value part of "NAME = value" (or "NAME: value"); none when xprop found no such property.
inline std::optional<std::string> propertyValue(const std::string& arguments,
                                                const std::string& name) {
  const std::string out = xprop(arguments + " -notype " + name);
  if (out.rfind(name, 0) != 0 || out.find("not found") != std::string::npos ||
      out.find("no such atom") != std::string::npos) {
    return std::nullopt;
  }
  std::size_t at = out.find_first_of("=:", name.size());
  if (at == std::string::npos) return std::nullopt;
  std::string value = out.substr(at + 1);
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

// The window's _NET_WM_NAME, the title taskbars and window switchers show (`property`
// "WM_NAME" for the older title of clients that set no other).
inline std::optional<std::string> name(unsigned long xid,
                                       const std::string& property = "_NET_WM_NAME") {
  const auto value = propertyValue(idArgument(xid), property);
  if (!value || value->size() < 2 || value->front() != '"' || value->back() != '"') {
    return std::nullopt;
  }
  std::string text;
  for (std::size_t i = 1; i + 1 < value->size(); ++i) {
    if ((*value)[i] == '\\' && i + 2 < value->size()) ++i;  // \" and \\ as xprop escapes them
    text += (*value)[i];
  }
  return text;
}

// The atoms of a list property, as "_NET_WM_STATE_ABOVE", in their order.
inline std::vector<std::string> atoms(unsigned long xid, const std::string& property) {
  std::vector<std::string> out;
  const auto value = propertyValue(idArgument(xid), property);
  if (!value) return out;
  std::size_t start = 0;
  while (start < value->size()) {
    std::size_t end = value->find(',', start);
    if (end == std::string::npos) end = value->size();
    std::string atom = value->substr(start, end - start);
    while (!atom.empty() && atom.front() == ' ') atom.erase(0, 1);
    while (!atom.empty() && atom.back() == ' ') atom.pop_back();
    if (!atom.empty()) out.push_back(atom);
    start = end + 1;
  }
  return out;
}

inline std::vector<std::string> windowType(unsigned long xid) {
  return atoms(xid, "_NET_WM_WINDOW_TYPE");
}

inline std::vector<std::string> state(unsigned long xid) {
  return atoms(xid, "_NET_WM_STATE");
}

inline bool hasState(unsigned long xid, const std::string& atom) {
  for (const std::string& s : state(xid)) {
    if (s == atom) return true;
  }
  return false;
}

// The window ids of a root-window property holding windows, in its order.
inline std::vector<unsigned long> rootWindows(const std::string& property) {
  std::vector<unsigned long> out;
  const auto value = propertyValue("-root", property);
  if (!value) return out;
  for (std::size_t at = value->find("0x"); at != std::string::npos;
       at = value->find("0x", at + 2)) {
    const unsigned long id = std::stoul(value->substr(at), nullptr, 16);
    if (id != 0) out.push_back(id);
  }
  return out;
}

// The window the window manager has made active; none when no window is.
inline std::optional<unsigned long> activeWindow() {
  const std::vector<unsigned long> ids = rootWindows("_NET_ACTIVE_WINDOW");
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

// The windows the window manager manages, oldest first.
inline std::vector<unsigned long> clientList() {
  return rootWindows("_NET_CLIENT_LIST");
}

}  // namespace nb::test::wm
