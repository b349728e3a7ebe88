/*
 * Describes the daily-brief widget to the host: its kind, names, medium and large sizes, and the
 * provider the host asks for entries, whose entries makeView turns into content.
 */
#pragma once

#include "NimbaroWidgets/DailyBriefTimelineProvider.hpp"
#include "platform/widgethost/WidgetConfiguration.hpp"

namespace nb {

// The "DailyBrief" widget: one ticker's brief as a card, medium and large.
class DailyBriefWidget final : public WidgetConfiguration {
 public:
  static constexpr const char* kKind = "DailyBrief";

  DailyBriefWidget() = default;

  std::string kind() const override { return kind_; }
  std::string displayName() const override { return "Daily Brief"; }
  std::string description() const override {
    return "A 50-word AI take on your watchlist's headline ticker, refreshed every morning.";
  }
  std::vector<WidgetFamily> supportedFamilies() const override {
    return {WidgetFamily::systemMedium, WidgetFamily::systemLarge};
  }
  Color containerBackground() const override;
  const TimelineProvider& provider() const override { return provider_; }
  WidgetContent makeView(const TimelineEntry& entry, WidgetFamily family) const override;

 private:
  std::string kind_ = kKind;
  // Held by value, so provider() hands out a reference that lives as long as this widget.
  DailyBriefTimelineProvider provider_;
};

}  // namespace nb
