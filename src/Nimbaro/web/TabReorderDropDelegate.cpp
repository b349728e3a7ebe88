/*
 * Handles dropping a dragged tab onto another tab item to reorder tabs. A dragged tab is offered
 * as plain text carrying its id. A drop is valid when any offered item conforms to plain text.
 * performDrop() loads the first such item's string, then moves the tab before or after the target
 * on the main thread. Conformance walks a small table from each text type up to its parents.
 */
#include "Nimbaro/web/TabReorderDropDelegate.hpp"

#include <algorithm>
#include <iterator>

#include <array>
#include <utility>

#include "Nimbaro/web/WorkspaceController.hpp"
#include "platform/async/Executor.hpp"

namespace nb {

namespace {

// Each plain-text type with the type it is a kind of.
struct TypeParent {
  std::string_view type;
  std::string_view parent;
};
// Each type appears once as a child, so the parent lookup is unambiguous.
constexpr std::array<TypeParent, 4> kTextTypes{{
    {"public.plain-text", "public.text"},
    {"public.utf8-plain-text", "public.plain-text"},
    {"public.utf16-plain-text", "public.plain-text"},
    {"public.utf16-external-plain-text", "public.plain-text"},
}};

// "public.utf8-plain-text" against "public.text": not equal, so step to "public.plain-text"; not
// equal, so step to "public.text"; equal, true. A type missing from the table fails after the
// first comparison.
bool typeConforms(std::string_view type, std::string_view to) {
  // Walks up the parents; the table has no cycles and is short.
  for (int depth = 0; depth < 8; ++depth) {
    if (type == to) return true;
    std::string_view parent;
    for (const TypeParent& entry : kTextTypes) {
      if (entry.type == type) parent = entry.parent;
    }
    if (parent.empty()) return false;
    type = parent;
  }
  return false;
}

}  // namespace

// MARK: - ItemProvider

TabReorderDropDelegate::ItemProvider::ItemProvider(std::vector<std::string> typeIdentifiers,
                                                   Loader loader)
    : typeIdentifiers_(std::move(typeIdentifiers)), loader_(std::move(loader)) {}

TabReorderDropDelegate::ItemProvider TabReorderDropDelegate::ItemProvider::plainText(
    std::string text) {
  // Offers the specific type and its parent. The loader answers at once with the text and no
  // error.
  return ItemProvider({"public.utf8-plain-text", "public.plain-text"},
                      [text = std::move(text)](const StringCompletion& completion) {
                        if (completion) completion(text, std::nullopt);
                      });
}

bool TabReorderDropDelegate::ItemProvider::conformsTo(std::string_view type) const {
  for (const std::string& offered : typeIdentifiers_) {
    if (typeConforms(offered, type)) return true;
  }
  return false;
}

void TabReorderDropDelegate::ItemProvider::loadString(StringCompletion completion) const {
  if (!loader_) {
    // The error goes in the second argument; the first is empty.
    if (completion) completion(std::nullopt, std::string("the item cannot be loaded as text"));
    return;
  }
  loader_(std::move(completion));
}

// MARK: - DropInfo

bool TabReorderDropDelegate::DropInfo::hasItemsConforming(std::string_view type) const {
  for (const ItemProvider& item : items) {
    if (item.conformsTo(type)) return true;
  }
  return false;
}

std::vector<TabReorderDropDelegate::ItemProvider> TabReorderDropDelegate::DropInfo::itemProviders(
    std::string_view type) const {
  std::vector<ItemProvider> matching;
  for (const ItemProvider& item : items) {
    // Copies the matching providers, loaders included, in their offered order.
    if (item.conformsTo(type)) matching.push_back(item);
  }
  return matching;
}

// MARK: - Delegate

TabReorderDropDelegate::TabReorderDropDelegate(std::string target, WorkspaceController& controller)
    : target_(std::move(target)), controller_(&controller) {}

bool TabReorderDropDelegate::validateDrop(const DropInfo& info) const {
  return info.hasItemsConforming(plainTextType);
}

TabReorderDropDelegate::Side TabReorderDropDelegate::sideOf(double at, double length) {
  // Before the midpoint means before, from it on means after: length 100 gives after at 50 and
  // before at 49.9. A length of zero or less gives before.
  return length > 0 && at >= length / 2 ? Side::after : Side::before;
}

bool TabReorderDropDelegate::performDrop(const DropInfo& info, Side side) const {
  std::vector<ItemProvider> providers = info.itemProviders(plainTextType);
  // False tells the caller that nothing will be moved.
  if (providers.empty()) return false;

  // The completion may come on any thread: it touches only what it captured and hands the
  // comparison and the move to the main thread, where the controller lives.
  Executor* main = &mainExecutor();
  // Only the first matching provider is loaded. target_ and the controller pointer are captured by
  // value.
  providers.front().loadString([main, side, target = target_, controller = controller_](
                                   std::optional<std::string> dragged, std::optional<std::string>) {
    // A failed load leaves the tabs as they are; its error is not used.
    if (!dragged) return;
    main->post([controller, side, target, dragged = std::move(*dragged)] {
      // A tab dropped onto itself moves nothing.
      if (dragged == target) return;
      if (side == Side::before) {
        // Moving to the target's id places the dragged tab before it.
        controller->moveTab(dragged, target);
        return;
      }
      // After the target: before the tab that follows it, or at the end after the last one.
      const auto tabs = controller->activeWorkspace().tabs;
      const auto at = std::find_if(tabs.begin(), tabs.end(),
                                   [&](const WorkspaceStore::Tab& t) { return t.id == target; });
      // Both ids must be in the active workspace as it is when this runs, not when the drop began.
      const bool known = std::any_of(tabs.begin(), tabs.end(),
                                     [&](const WorkspaceStore::Tab& t) { return t.id == dragged; });
      if (at == tabs.end() || !known) return;
      const auto next = std::next(at);
      // An empty target id moves the tab to the end.
      if (next == tabs.end()) {
        controller->moveTab(dragged, std::string());
      } else if (next->id != dragged) {
        controller->moveTab(dragged, next->id);
      }
    });
  });
  // True means the drop was taken; the move itself happens later, on the main thread.
  return true;
}

TabReorderDropDelegate::ItemProvider tabDragItemProvider(const WorkspaceStore::Tab& tab) {
  // The tab's id is the text that performDrop() compares against its target.
  return TabReorderDropDelegate::ItemProvider::plainText(tab.id);
}

}  // namespace nb
