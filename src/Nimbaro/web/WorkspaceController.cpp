#include "Nimbaro/web/WorkspaceController.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kDashboardTitles = {{
    {"/", "Dashboard"},
    {"/stock-universe-dashboard", "Dashboard"},
    {"/pro-charts", "Pro Charts"},
    {"/intelligence", "NB Intelligence"},
    {"/news", "News"},
    {"/briefings", "Briefings"},
    {"/screener", "Pro Screener"},
    {"/daytradesignals", "Day Trade"},
    {"/swingtradesignals", "Swing Trade"},
    {"/longterm-signals", "Long Term"},
    {"/profile", "Profile"},
    {"/pricing", "Pricing"},
    {"/install", "Install"},
}};

// Tried in this order; each is one character with a blank on both sides.
constexpr std::array<std::string_view, 4> kTitleSeparators = {" — ", " – ", " | ", " · "};
constexpr std::size_t kMaxPageTitleLength = 50;

std::vector<std::string> nonEmptyPieces(std::string_view s, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(separator, start);
    if (end == std::string_view::npos) end = s.size();
    if (end > start) pieces.emplace_back(s.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// First letter of every blank-separated word upper case, the rest lower case.
std::string capitalisedWords(std::string_view s) {
  std::string out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(' ', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view word = s.substr(start, end - start);
    if (!word.empty()) {
      std::string first = text::prefixGraphemes(word, 1);
      out += text::uppercased(first);
      out += text::lowercased(word.substr(first.size()));
    }
    if (end < s.size()) out += ' ';
    start = end + 1;
  }
  return out;
}

std::string_view trimmingSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string WorkspaceController::autoTitle(const URL& url) {
  const std::string path = url.path();

  if (text::startsWith(path, "/stock/") || text::startsWith(path, "/etf/")) {
    return nonEmptyPieces(path, '/').back();
  }

  if (text::contains(path, "stock-detail") || text::contains(path, "etf-detail")) {
    for (const URLQueryItem& item : url.queryItems()) {
      if (item.name != "ticker") continue;
      if (item.value && !item.value->empty()) return text::uppercased(*item.value);
      break;  // only the first "ticker" counts
    }
  }

  for (const auto& [dashboardPath, title] : kDashboardTitles) {
    if (path == dashboardPath) return std::string(title);
  }

  const std::string_view inner = trimmingSlashes(path);
  if (inner.empty()) return "Tab";
  const std::string last = nonEmptyPieces(inner, '/').back();
  return capitalisedWords(text::replacingAll(last, "-", " "));
}

std::optional<std::string> WorkspaceController::cleanPageTitle(
    std::optional<std::string> rawTitle) {
  if (!rawTitle || rawTitle->empty()) return std::nullopt;
  const std::string trimmed = text::trimmingWhitespaceAndNewlines(*rawTitle);
  if (trimmed.empty()) return std::nullopt;

  std::string cleaned = trimmed;
  for (std::string_view separator : kTitleSeparators) {
    const std::size_t at = trimmed.find(separator);
    if (at == std::string::npos) continue;
    std::string head = text::trimmingWhitespaceAndNewlines(std::string_view(trimmed).substr(0, at));
    if (!head.empty()) {
      cleaned = std::move(head);
      break;
    }
  }
  return text::prefixGraphemes(cleaned, kMaxPageTitleLength);
}

}  // namespace nb
