/*
 * Turns a stored daily brief into the view's texts and link: whether the company line shows, the
 * score as a whole number, the capitalised footer, and where a tap goes. Each function reads only
 * its arguments, so DailyBriefView can call them in any order.
 */
#include "NimbaroWidgets/DailyBriefViewModel.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "Nimbaro/shared/StockDetailLink.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/URL.hpp"

namespace nb {

bool DailyBriefViewModel::showsCompanyName(const DailyBrief& brief) {
  return brief.companyName.has_value() && !brief.companyName->empty();
}

std::string DailyBriefViewModel::scoreText(double score) {
  std::int64_t whole = 0;
  if (std::isnan(score)) {
    whole = 0;
  } else if (score >= 9223372036854775807.0) {
    whole = std::numeric_limits<std::int64_t>::max();
  } else if (score <= -9223372036854775808.0) {
    whole = std::numeric_limits<std::int64_t>::min();
  } else {
    whole = static_cast<std::int64_t>(score);  // toward zero
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRId64, whole);
  return buffer;
}

std::string DailyBriefViewModel::footerText(Date generatedAt, const std::string& locale,
                                            const std::string& timeZone) {
  const std::string date = DateFormatter("MMM d, h:mm a", locale, timeZone).string(generatedAt);
  return text::uppercased("Daily Brief · " + date);
}

std::optional<std::string> DailyBriefViewModel::widgetURL(const DailyBriefEntry& entry) {
  if (!entry.brief) return std::string(kDashboardURL);
  const std::string text = StockDetailLink::text(entry.brief->ticker);
  if (!URL::parse(text)) return std::nullopt;
  return text;
}

}  // namespace nb
