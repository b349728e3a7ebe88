#pragma once

#include <optional>
#include <string>

#include "NimbaroWidgets/DailyBrief.hpp"
#include "NimbaroWidgets/DailyBriefEntry.hpp"
#include "platform/widgethost/WidgetFamily.hpp"

namespace nb {

// The decisions of the daily-brief view, apart from drawing. Pure; any thread.
class DailyBriefViewModel {
 public:
  DailyBriefViewModel() = delete;

  static constexpr const char* kDashboardURL = "nimbaro://stock-universe-dashboard";

  static bool isLarge(WidgetFamily family) { return family == WidgetFamily::systemLarge; }
  // The summary: 12 px and 8 lines in the large family, 11 px and 5 lines otherwise.
  static int summaryFontSize(WidgetFamily family) { return isLarge(family) ? 12 : 11; }
  static int summaryMaxLines(WidgetFamily family) { return isLarge(family) ? 8 : 5; }
  static bool showsReadMore(WidgetFamily family) { return isLarge(family); }
  static bool showsCompanyName(const DailyBrief& brief);
  // The integer part of the score ("78" for 78.9, "-3" for -3.7); a score with no 64-bit
  // integer form (not finite, or out of range) is clamped to that range, NaN shows "0".
  static std::string scoreText(double score);
  // "DAILY BRIEF · DEC 14, 6:12 AM": the whole line in capitals; the date in the locale and
  // time zone (the user's by default).
  static std::string footerText(Date generatedAt, const std::string& locale = "",
                                const std::string& timeZone = "");
  // The card: the ticker's stock-detail page (ticker as stored), none when no valid URL.
  // The empty state: the dashboard.
  static std::optional<std::string> widgetURL(const DailyBriefEntry& entry);
};

}  // namespace nb
