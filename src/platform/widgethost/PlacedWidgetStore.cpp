#include "platform/widgethost/PlacedWidgetStore.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.hpp"
#include "platform/widgethost/WidgetHostLog.hpp"

namespace nb {

PlacedWidgetStore::PlacedWidgetStore(std::shared_ptr<DefaultsSuite> suite)
    : suite_(std::move(suite)) {}

std::shared_ptr<DefaultsSuite> PlacedWidgetStore::hostSuite() {
  if (auto suite = DefaultsSuite::open(Bundle::main().bundleIdentifier() + ".WidgetHost")) {
    return suite;
  }
  return DefaultsSuite::standard();
}

std::vector<PlacedWidget> PlacedWidgetStore::all() const {
  std::optional<Data> bytes = suite_->data(kKey);
  if (!bytes) return {};
  std::vector<PlacedWidget> out;
  try {
    const nlohmann::json array = nlohmann::json::parse(stringFromData(*bytes));
    for (const nlohmann::json& w : array.at("widgets")) {
      std::optional<WidgetFamily> family = widgetFamilyFromName(w.at("family").get<std::string>());
      if (!family) throw std::runtime_error("unknown family " + w.at("family").dump());
      out.push_back(PlacedWidget{w.at("id").get<int>(), w.at("kind").get<std::string>(), *family,
                                 w.at("x").get<int>(), w.at("y").get<int>()});
    }
  } catch (const std::exception& e) {
    widgetHostLog().error("The placed widgets cannot be read: %{public}s", e.what());
    return {};
  }
  return out;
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
  suite_->set(kKey, dataFromString(nlohmann::json{{"widgets", array}}.dump()));
}

PlacedWidget PlacedWidgetStore::add(const std::string& kind, WidgetFamily family) {
  std::vector<PlacedWidget> widgets = all();
  int id = 1;
  int y = kMargin;
  for (const PlacedWidget& w : widgets) {
    id = std::max(id, w.id + 1);
    if (w.x == kMargin) y = std::max(y, w.y + widgetSize(w.family).height + kGap);
  }
  PlacedWidget placed{id, kind, family, kMargin, y};
  widgets.push_back(placed);
  save(widgets);
  return placed;
}

bool PlacedWidgetStore::remove(int id) {
  std::vector<PlacedWidget> widgets = all();
  auto it = std::find_if(widgets.begin(), widgets.end(),
                         [&](const PlacedWidget& w) { return w.id == id; });
  if (it == widgets.end()) return false;
  widgets.erase(it);
  save(widgets);
  return true;
}

}  // namespace nb
