/*
 * Keeps the running downloads and their cancel callbacks in two vectors indexed alike, and
 * notifies observers through changed_. add stamps a start time and emits after
 * momentBeforeShowing, when shown() starts to include the item. update throttles progress
 * emissions to one per progressInterval, while remove emits at once. Timers hold alive_ weakly, so
 * a destroyed list ignores them.
 */
#include "Nimbaro/web/DownloadsInProgress.hpp"

#include <algorithm>
#include <cstdio>

namespace nb {

std::optional<double> DownloadsInProgress::Item::fraction() const {
  // No fraction without a known, non-zero length, which also avoids dividing by zero.
  if (!expectedBytes || *expectedBytes == 0) return std::nullopt;
  // Clamped to 1 because more bytes can arrive than were announced.
  return std::min(1.0, static_cast<double>(receivedBytes) / static_cast<double>(*expectedBytes));
}

std::string DownloadsInProgress::Item::progressText() const {
  if (!expectedBytes) return byteCountText(receivedBytes);
  return byteCountText(receivedBytes) + " of " + byteCountText(*expectedBytes);
}

// Decimal units: 12 500 000 bytes gives 12500 after the first division, then 12.5 after one more,
// so "12.5 MB".
std::string DownloadsInProgress::byteCountText(std::uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // The 999.95 threshold moves on a unit before printf would round to "1000.0". For example, 999
  // 960 bytes gives "1.0 MB", not "1000.0 kB". Exabytes are the last unit.
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

DownloadsInProgress& DownloadsInProgress::shared() {
  // A function-local static, constructed on the first call.
  static DownloadsInProgress list;
  return list;
}

std::uint64_t DownloadsInProgress::add(std::string name, std::optional<std::uint64_t> expectedBytes,
                                       std::function<void()> cancel) {
  Item item;
  // Ids start at 1 and are never reused, so a stale id finds nothing.
  item.id = nextId_++;
  item.name = std::move(name);
  item.expectedBytes = expectedBytes;
  item.startedAt = mainExecutor().now();
  items_.push_back(std::move(item));
  // Kept at the same index as its item, so remove and cancel find it by the item's position.
  cancels_.push_back(std::move(cancel));
  // Shown once it has run longer than a moment, if it still runs then.
  std::weak_ptr<bool> alive = alive_;
  // Emits whether or not the item still runs, and shown() decides by elapsed time.
  mainExecutor().postAfter(momentBeforeShowing, [this, alive] {
    if (alive.lock()) tellNow();
  });
  return items_.back().id;
}

void DownloadsInProgress::update(std::uint64_t id, std::uint64_t receivedBytes) {
  auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
  // Ids of downloads already removed are ignored.
  if (it == items_.end()) return;
  it->receivedBytes = receivedBytes;
  tellSoon();
}

void DownloadsInProgress::remove(std::uint64_t id) {
  auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
  if (it == items_.end()) return;
  // The index is taken from `it` before the item itself is erased.
  cancels_.erase(cancels_.begin() + (it - items_.begin()));
  items_.erase(it);
  tellNow();
}

void DownloadsInProgress::cancel(std::uint64_t id) {
  auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
  if (it == items_.end()) return;
  // The download tells how it ended (remove) from its own failure, maybe at once.
  auto stop = cancels_[static_cast<std::size_t>(it - items_.begin())];
  if (stop) stop();
}

std::vector<DownloadsInProgress::Item> DownloadsInProgress::shown() const {
  const auto now = mainExecutor().now();
  std::vector<Item> out;
  for (const auto& item : items_) {
    if (now - item.startedAt >= momentBeforeShowing) out.push_back(item);
  }
  return out;
}

void DownloadsInProgress::tellSoon() {
  // A burst of updates shares one pending timer, so observers hear at most once per interval.
  if (progressPending_) return;
  progressPending_ = true;
  std::weak_ptr<bool> alive = alive_;
  mainExecutor().postAfter(progressInterval, [this, alive] {
    if (!alive.lock()) return;
    progressPending_ = false;
    tellNow();
  });
}

void DownloadsInProgress::tellNow() {
  changed_.emit();
}

}  // namespace nb
