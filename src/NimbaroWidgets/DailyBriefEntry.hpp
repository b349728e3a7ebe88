#pragma once

#include <optional>

#include "NimbaroWidgets/DailyBrief.hpp"
#include "platform/widgethost/Timeline.hpp"

namespace nb {

// What the daily-brief widget draws: the stored brief, or none for the empty state.
struct DailyBriefEntry final : TimelineEntry {
  DailyBriefEntry(Date date, std::optional<DailyBrief> brief)
      : entryDate(date), brief(std::move(brief)) {}

  Date date() const override { return entryDate; }

  const Date entryDate;
  const std::optional<DailyBrief> brief;
};

}  // namespace nb
