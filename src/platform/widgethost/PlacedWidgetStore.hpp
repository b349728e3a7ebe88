#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/widgethost/PlacedWidget.hpp"

namespace nb {

// The widgets placed on the desktop, kept in the widget host's own defaults suite (not the
// App Group's) as one JSON array under "placedWidgets". Read afresh at every call, so a
// change made by another `nimbaro-widgets` process is seen.
class PlacedWidgetStore {
 public:
  static constexpr const char* kKey = "placedWidgets";
  // Where the next widget goes: a column from the top-left corner of the screen.
  static constexpr int kMargin = 24;
  static constexpr int kGap = 16;

  explicit PlacedWidgetStore(std::shared_ptr<DefaultsSuite> suite);
  // The suite "<bundle identifier>.WidgetHost" (the standard one when it cannot be opened).
  static std::shared_ptr<DefaultsSuite> hostSuite();

  // Placed widgets in placing order. A stored value that does not read is logged and treated
  // as no widgets; it is replaced at the next change.
  std::vector<PlacedWidget> all() const;
  // Places a widget below the lowest one in the column; gives it with its new id.
  PlacedWidget add(const std::string& kind, WidgetFamily family);
  // False when no widget has that id.
  bool remove(int id);

 private:
  void save(const std::vector<PlacedWidget>& widgets);

  std::shared_ptr<DefaultsSuite> suite_;
};

}  // namespace nb
