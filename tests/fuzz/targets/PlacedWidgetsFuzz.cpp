// Whatever the widget host's store holds, reading it gives widgets with ids and places in
// range and no id twice, and the store stays usable: a widget added gets a free id and a place
// inside the work area, the others keep their order, and removing it again leaves the others.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/widgethost/PlacedWidgetStore.hpp"
#include "platform/widgethost/WidgetPlacement.hpp"

namespace {

using nb::PlacedWidget;
using nb::PlacedWidgetStore;
using nb::WidgetPlacement;

constexpr nb::WorkArea kArea{0, 0, 1920, 1080};

std::vector<int> ids(const std::vector<PlacedWidget>& widgets) {
  std::vector<int> out;
  for (const PlacedWidget& w : widgets) out.push_back(w.id);
  return out;
}

bool insideTheArea(const PlacedWidget& w) {
  const nb::WidgetSize size = nb::widgetSize(w.family);
  return w.x >= kArea.x + WidgetPlacement::kMargin && w.y >= kArea.y + WidgetPlacement::kMargin &&
         w.x + size.width <= kArea.x + kArea.width - WidgetPlacement::kMargin &&
         w.y + size.height <= kArea.y + kArea.height - WidgetPlacement::kMargin;
}

}  // namespace

NB_FUZZ_TARGET(placed_widgets) {
  using nb::fuzz::escaped;
  nb::DefaultsSuite& scratch = nb::fuzz::scratchSuite();
  // The store shares the scratch suite, which outlives every input.
  PlacedWidgetStore store(std::shared_ptr<nb::DefaultsSuite>(std::shared_ptr<void>(), &scratch));
  scratch.set(PlacedWidgetStore::kKey, nb::Data(input.begin(), input.end()));

  const std::vector<PlacedWidget> read = store.all();
  std::set<int> seen;
  for (const PlacedWidget& w : read) {
    NB_FUZZ_EXPECT(w.id >= 1 && w.id <= PlacedWidgetStore::kMaxId, escaped(input));
    NB_FUZZ_EXPECT(seen.insert(w.id).second, "an id read twice: " + escaped(input));
    NB_FUZZ_EXPECT(
        w.x >= WidgetPlacement::kMinCoordinate && w.x <= WidgetPlacement::kMaxCoordinate &&
            w.y >= WidgetPlacement::kMinCoordinate && w.y <= WidgetPlacement::kMaxCoordinate,
        "a place out of range: " + escaped(input));
  }

  const PlacedWidget added = store.add("WatchlistGlance", nb::WidgetFamily::systemLarge, kArea);
  NB_FUZZ_EXPECT(added.id >= 1 && added.id <= PlacedWidgetStore::kMaxId && !seen.contains(added.id),
                 "id " + std::to_string(added.id) + " after " + escaped(input));
  const std::vector<PlacedWidget> after = store.all();
  std::vector<int> expected = ids(read);
  expected.push_back(added.id);
  NB_FUZZ_EXPECT(ids(after) == expected, "the widgets changed on adding one: " + escaped(input));
  NB_FUZZ_EXPECT(std::all_of(after.begin(), after.end(), insideTheArea),
                 "a widget off the work area: " + escaped(input));

  NB_FUZZ_EXPECT(store.remove(added.id, kArea), escaped(input));
  NB_FUZZ_EXPECT(ids(store.all()) == ids(read), "removing changed the others: " + escaped(input));
}
