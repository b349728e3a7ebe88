#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb {

class WorkspaceController;

// The drop target of one tab item of either tab bar: a tab id dropped on it moves that tab to
// just before this one, or just after it when dropped on the item's trailing half (the only
// way to the last place). Both bars drag the same payload (the tab id as plain text) and use this
// delegate, so tabs can be dragged from one bar to the other.
//
// A bar makes a fresh delegate for each tab item; it holds no state between calls.
class TabReorderDropDelegate {
 public:
  // The type identifier a drop must offer: plain text of any kind.
  static constexpr std::string_view plainTextType = "public.text";

  // One dragged item: the types it offers and a way to load it as text. The loader may answer
  // on any thread, at once or later, with text or with nothing (and an error).
  class ItemProvider {
   public:
    using StringCompletion =
        std::function<void(std::optional<std::string> text, std::optional<std::string> error)>;
    using Loader = std::function<void(StringCompletion completion)>;

    ItemProvider(std::vector<std::string> typeIdentifiers, Loader loader);
    // An item holding `text`, offered as plain text.
    static ItemProvider plainText(std::string text);

    const std::vector<std::string>& typeIdentifiers() const { return typeIdentifiers_; }
    // True when one of the offered types is `type` or a kind of it ("public.utf8-plain-text"
    // is a kind of "public.plain-text", which is a kind of "public.text").
    bool conformsTo(std::string_view type) const;
    void loadString(StringCompletion completion) const;

   private:
    std::vector<std::string> typeIdentifiers_;
    Loader loader_;
  };

  // What a drop brings: its items in drag order.
  struct DropInfo {
    std::vector<ItemProvider> items;

    bool hasItemsConforming(std::string_view type) const;
    std::vector<ItemProvider> itemProviders(std::string_view type) const;
  };

  // Which half of the target's item the drop landed on: the leading one puts the tab before
  // the target, the trailing one (right in a row, lower in a column) after it.
  enum class Side { before, after };
  // The side of an item `length` long (its width in a row, its height in a column) a drop at
  // `at` along it lands on.
  static Side sideOf(double at, double length);

  // `controller` must outlive the moves this delegate starts (the shared controller does).
  TabReorderDropDelegate(std::string target, WorkspaceController& controller);

  const std::string& target() const { return target_; }

  // True when the drop holds plain text.
  bool validateDrop(const DropInfo& info) const;
  // Takes the first plain-text item and returns true at once, without waiting for it to load;
  // false when there is none. Once the text has loaded, a main-thread task moves the tab it
  // names just before the target (a tab dropped on itself stays). Text that names no tab of
  // the active workspace, or a load that fails, leaves the order as it is.
  // On the trailing side the tab goes just after the target instead (to the end after the last
  // tab).
  bool performDrop(const DropInfo& info, Side side = Side::before) const;

 private:
  std::string target_;
  WorkspaceController* controller_;
};

// The drag payload of a tab item: its id as plain text, nothing else.
TabReorderDropDelegate::ItemProvider tabDragItemProvider(const WorkspaceStore::Tab& tab);

}  // namespace nb
