/*
 * Reads and writes the placed-widget list as JSON in a defaults suite. all() parses the stored
 * value and skips any entry that fails to read. add, remove and arrange each read the list afresh,
 * work out every position again with WidgetPlacement::arrange through place(), and then store the
 * result with save(). Ids come from nextId. Entries that were skipped on reading are gone after
 * the next save.
 */
#include "platform/widgethost/PlacedWidgetStore.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.hpp"
#include "platform/widgethost/WidgetHostLog.hpp"
#include "platform/widgethost/WidgetPlacement.hpp"

namespace nb {

namespace {

// A field that must hold a whole number from `min` to `max`. A fraction, or a number written
// with an exponent, is no whole number here: converting one out of range has no defined result.
int wholeNumber(const nlohmann::json& widget, const char* name, std::int64_t min,
                std::int64_t max) {
  // at() throws when the field is missing. Any value other than an integer, such as a fraction, a
  // string or null, falls through both branches to the throw below.
  const nlohmann::json& value = widget.at(name);
  // Unsigned values are read as uint64 because a value above the int64 range would not fit
  // std::int64_t. After the u <= max test, the cast to int64 is exact.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(max) && static_cast<std::int64_t>(u) >= min) {
      return static_cast<int>(u);
    }
  } else if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i >= min && i <= max) return static_cast<int>(i);
  }
  throw std::out_of_range(std::string(name) + " " + value.dump() + " is not a whole number from " +
                          std::to_string(min) + " to " + std::to_string(max));
}

PlacedWidget readWidget(const nlohmann::json& w) {
  // get<std::string>() throws when "family" is not a string, so the widget is skipped.
  std::optional<WidgetFamily> family = widgetFamilyFromName(w.at("family").get<std::string>());
  if (!family) throw std::runtime_error("unknown family " + w.at("family").dump());
  return PlacedWidget{
      wholeNumber(w, "id", 1, PlacedWidgetStore::kMaxId), w.at("kind").get<std::string>(), *family,
      wholeNumber(w, "x", WidgetPlacement::kMinCoordinate, WidgetPlacement::kMaxCoordinate),
      wholeNumber(w, "y", WidgetPlacement::kMinCoordinate, WidgetPlacement::kMaxCoordinate)};
}

// Ids {3, 7} give 8, and no widgets give 1. When the highest id is kMaxId, the lowest free id is
// used, so {1, 2, kMaxId} gives 3.
int nextId(const std::vector<PlacedWidget>& widgets) {
  int highest = 0;
  for (const PlacedWidget& w : widgets) highest = std::max(highest, w.id);
  if (highest < PlacedWidgetStore::kMaxId) return highest + 1;
  std::set<int> taken;
  for (const PlacedWidget& w : widgets) taken.insert(w.id);
  int id = 1;
  while (taken.contains(id)) ++id;  // fewer widgets than ids, so one is free
  return id;
}

}  // namespace

PlacedWidgetStore::PlacedWidgetStore(std::shared_ptr<DefaultsSuite> suite)
    : suite_(std::move(suite)) {}

std::shared_ptr<DefaultsSuite> PlacedWidgetStore::hostSuite() {
  // When the host suite cannot be opened, the standard suite is used, so widgets are still kept
  // somewhere.
  if (auto suite = DefaultsSuite::open(Bundle::main().bundleIdentifier() + ".WidgetHost")) {
    return suite;
  }
  return DefaultsSuite::standard();
}

std::vector<PlacedWidget> PlacedWidgetStore::all() const {
  std::optional<Data> bytes = suite_->data(kKey);
  // A missing value means no widgets, not an error.
  if (!bytes) return {};
  nlohmann::json widgets;
  try {
    // Malformed JSON or a missing "widgets" key throws. It is logged and treated as no widgets.
    widgets = nlohmann::json::parse(stringFromData(*bytes)).at("widgets");
    if (!widgets.is_array()) throw std::runtime_error("\"widgets\" is not a list");
  } catch (const std::exception& e) {
    widgetHostLog().error("The placed widgets cannot be read: %s", e.what());
    return {};
  }
  std::vector<PlacedWidget> out;
  std::set<int> ids;
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    try {
      PlacedWidget w = readWidget(widgets[i]);
      // The first widget with an id is kept, and later ones with the same id are logged and
      // dropped.
      if (!ids.insert(w.id).second) {
        throw std::runtime_error("id " + std::to_string(w.id) + " is given twice");
      }
      out.push_back(std::move(w));
    } catch (const std::exception& e) {
      widgetHostLog().error("The placed widgets cannot be read: widget %zu: %s", i,
                            e.what());
    }
  }
  return out;
}

void PlacedWidgetStore::place(std::vector<PlacedWidget>& widgets, const WorkArea& area) {
  std::vector<WidgetFamily> families;
  for (const PlacedWidget& w : widgets) families.push_back(w.family);
  // Positions are matched to widgets by index, so this relies on arrange returning one position
  // per family in the same order.
  const std::vector<WidgetPlacement::Position> places = WidgetPlacement::arrange(families, area);
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    widgets[i].x = places[i].x;
    widgets[i].y = places[i].y;
  }
}

void PlacedWidgetStore::save(const std::vector<PlacedWidget>& widgets) {
  nlohmann::json array = nlohmann::json::array();
  for (const PlacedWidget& w : widgets) {
    array.push_back({{"id", w.id},
                     {"kind", w.kind},
                     {"family", std::string(widgetFamilyName(w.family))},
                     {"x", w.x},
                     {"y", w.y}});
  }
  // Invalid UTF-8 in a kind cannot come from a stored value (the reader refuses it), only
  // from a caller; it is replaced rather than lost.
  const std::string text = nlohmann::json{{"widgets", array}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A failed write throws. add and remove pass the error on, and arrange catches it.
  if (!suite_->set(kKey, dataFromString(text))) {
    throw std::runtime_error("The placed widgets cannot be stored.");
  }
}

PlacedWidget PlacedWidgetStore::add(const std::string& kind, WidgetFamily family,
                                    const WorkArea& area) {
  std::vector<PlacedWidget> widgets = all();
  // The 0, 0 position is only a placeholder, since place() below overwrites it.
  widgets.push_back(PlacedWidget{nextId(widgets), kind, family, 0, 0});
  place(widgets, area);
  save(widgets);
  // place() keeps the order of the list, so back() is the new widget with its new position.
  return widgets.back();
}

bool PlacedWidgetStore::remove(int id, const WorkArea& area) {
  std::vector<PlacedWidget> widgets = all();
  auto it = std::find_if(widgets.begin(), widgets.end(),
                         [&](const PlacedWidget& w) { return w.id == id; });
  if (it == widgets.end()) return false;
  // The widgets after the removed one move up, and place() gives them new positions.
  widgets.erase(it);
  place(widgets, area);
  save(widgets);
  return true;
}

std::vector<PlacedWidget> PlacedWidgetStore::arrange(const WorkArea& area) {
  std::vector<PlacedWidget> widgets = all();
  // The copy keeps the stored positions so that a write happens only when some position actually
  // changed.
  const std::vector<PlacedWidget> stored = widgets;
  place(widgets, area);
  if (widgets != stored) {
    try {
      save(widgets);
    } catch (const std::runtime_error& e) {
      widgetHostLog().error("%s", e.what());
    }
  }
  return widgets;
}

}  // namespace nb
