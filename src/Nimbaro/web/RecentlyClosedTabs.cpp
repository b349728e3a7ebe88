/*
 * Keeps closed tabs in a deque, newest at the back, so push() trims from the front and popNewest()
 * takes from the back.
 */
#include "Nimbaro/web/RecentlyClosedTabs.hpp"

#include <utility>

namespace nb {

void RecentlyClosedTabs::push(WorkspaceStore::Tab tab) {
  tabs_.push_back(std::move(tab));
  while (tabs_.size() > capacity) tabs_.pop_front();
}

std::optional<WorkspaceStore::Tab> RecentlyClosedTabs::popNewest() {
  if (tabs_.empty()) return std::nullopt;
  WorkspaceStore::Tab newest = std::move(tabs_.back());
  tabs_.pop_back();
  return newest;
}

}  // namespace nb
