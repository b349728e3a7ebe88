#include "Nimbaro/web/TabIcon.hpp"

#include <array>
#include <string_view>

namespace nb {

namespace {

struct PathSymbol {
  std::string_view path;
  std::string_view symbol;
};

// Exact, case-sensitive paths; the first match wins.
constexpr std::array<PathSymbol, 12> kPathSymbols{{
    {"/", "square.grid.2x2"},
    {"/stock-universe-dashboard", "square.grid.2x2"},
    {"/pro-charts", "chart.xyaxis.line"},
    {"/intelligence", "sparkles"},
    {"/news", "newspaper"},
    {"/briefings", "doc.text"},
    {"/screener", "line.3.horizontal.decrease.circle"},
    {"/daytradesignals", "bolt.fill"},
    {"/swingtradesignals", "bolt.fill"},
    {"/longterm-signals", "bolt.fill"},
    {"/profile", "person.crop.circle"},
    {"/pricing", "creditcard"},
}};

constexpr std::string_view kTickerSymbol = "chart.line.uptrend.xyaxis";
constexpr std::string_view kOtherSymbol = "globe";

}  // namespace

std::string tabIconName(const WorkspaceStore::Tab& tab) {
  // A ticker tab is a chart whatever page it shows, even with an empty ticker.
  if (tab.ticker) return std::string(kTickerSymbol);
  const std::string path = tab.url.path();
  for (const PathSymbol& entry : kPathSymbols) {
    if (entry.path == path) return std::string(entry.symbol);
  }
  return std::string(kOtherSymbol);
}

}  // namespace nb
