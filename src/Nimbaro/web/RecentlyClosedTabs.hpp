#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb {

// The tabs closed since launch, oldest first, for "Reopen Closed Tab". Holds at most
// `capacity` entries: pushing one more drops the oldest. Kept in memory only.
class RecentlyClosedTabs {
 public:
  static constexpr std::size_t capacity = 10;

  void push(WorkspaceStore::Tab tab);
  // Takes the newest entry out; none when nothing is left.
  std::optional<WorkspaceStore::Tab> popNewest();

  bool empty() const { return tabs_.empty(); }
  std::size_t size() const { return tabs_.size(); }
  // Oldest first.
  const std::deque<WorkspaceStore::Tab>& tabs() const { return tabs_; }

 private:
  std::deque<WorkspaceStore::Tab> tabs_;
};

}  // namespace nb
