#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/widgethost/PlacedWidget.hpp"
#include "platform/widgethost/WorkArea.hpp"

namespace nb {

// The widgets placed on the desktop, kept in the widget host's own defaults suite (not the
// App Group's) as one JSON array under "placedWidgets". Read afresh at every call, so a
// change made by another `nimbaro-widgets` process is seen. Places follow WidgetPlacement in
// placing order: every change stores the places that rule gives for the work area it is told.
class PlacedWidgetStore {
 public:
  static constexpr const char* kKey = "placedWidgets";
  // Ids run from 1 to this; the next id is one more than the highest, or the lowest free one
  // once the highest is taken.
  static constexpr int kMaxId = 2147483647;

  explicit PlacedWidgetStore(std::shared_ptr<DefaultsSuite> suite);
  // The suite "<bundle identifier>.WidgetHost" (the standard one when it cannot be opened).
  static std::shared_ptr<DefaultsSuite> hostSuite();

  // Placed widgets in placing order. A stored value that does not read is logged and treated
  // as no widgets; a widget in it that does not read (a field missing or of the wrong type, an
  // unknown family, an id or a place out of range, an id given twice) is logged and left out.
  // What is left out goes at the next change.
  std::vector<PlacedWidget> all() const;
  // Places a widget after the others; gives it with its new id and its place in `area`.
  // Throws std::runtime_error when the store cannot be written.
  PlacedWidget add(const std::string& kind, WidgetFamily family, const WorkArea& area);
  // False when no widget has that id. The widgets after it close up. Throws
  // std::runtime_error when the store cannot be written.
  bool remove(int id, const WorkArea& area);
  // The placed widgets with the places the rule gives in `area`, stored when any changed. A
  // change that cannot be stored is logged; the places given hold all the same.
  std::vector<PlacedWidget> arrange(const WorkArea& area);

 private:
  static void place(std::vector<PlacedWidget>& widgets, const WorkArea& area);
  void save(const std::vector<PlacedWidget>& widgets);

  std::shared_ptr<DefaultsSuite> suite_;
};

}  // namespace nb
