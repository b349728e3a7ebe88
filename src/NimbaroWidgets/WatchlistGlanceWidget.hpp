#pragma once

#include "NimbaroWidgets/WatchlistTimelineProvider.hpp"
#include "platform/widgethost/WidgetConfiguration.hpp"

namespace nb {

// The "WatchlistGlance" widget: the head of the watchlist in the three system sizes.
class WatchlistGlanceWidget final : public WidgetConfiguration {
 public:
  static constexpr const char* kKind = "WatchlistGlance";

  WatchlistGlanceWidget() = default;

  std::string kind() const override { return kind_; }
  std::string displayName() const override { return "Watchlist Glance"; }
  std::string description() const override {
    return "Live prices and signals for your top watchlist tickers.";
  }
  std::vector<WidgetFamily> supportedFamilies() const override {
    return {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge};
  }
  Color containerBackground() const override;
  const TimelineProvider& provider() const override { return provider_; }
  // Main thread; defined with the view.
  WidgetContent makeView(const TimelineEntry& entry, WidgetFamily family) const override;

 private:
  std::string kind_ = kKind;
  WatchlistTimelineProvider provider_;
};

}  // namespace nb
