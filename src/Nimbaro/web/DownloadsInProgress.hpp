#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/Executor.hpp"
#include "platform/foundation/Published.hpp"

namespace nb {

// The downloads that run now, as the window shows them: each one's name, how far it is and a
// way to cancel it. A download is shown once it has run longer than a moment, so quick
// exports never flash a window. Changes are told at most a few times a second, however often
// bytes arrive. Main thread.
class DownloadsInProgress {
 public:
  // How long a download runs before it is shown.
  static constexpr std::chrono::milliseconds momentBeforeShowing{1000};
  // The shortest time between two changes told for arriving bytes.
  static constexpr std::chrono::milliseconds progressInterval{200};

  struct Item {
    std::uint64_t id = 0;
    std::string name;
    std::uint64_t receivedBytes = 0;
    // What the server announced; none when it announced nothing.
    std::optional<std::uint64_t> expectedBytes;
    SteadyClock::time_point startedAt{};

    // 0 to 1 when the length is known.
    std::optional<double> fraction() const;
    // "12.5 MB of 40.0 MB", or "12.5 MB" when the length is unknown.
    std::string progressText() const;
  };

  static DownloadsInProgress& shared();
  DownloadsInProgress() = default;
  DownloadsInProgress(const DownloadsInProgress&) = delete;
  DownloadsInProgress& operator=(const DownloadsInProgress&) = delete;

  // A download started; `cancel` stops it. Returns its id.
  std::uint64_t add(std::string name, std::optional<std::uint64_t> expectedBytes,
                    std::function<void()> cancel);
  void update(std::uint64_t id, std::uint64_t receivedBytes);
  // The download ended (finished, failed or cancelled).
  void remove(std::uint64_t id);
  // The user asked to stop it.
  void cancel(std::uint64_t id);

  // The downloads that have run longer than a moment, in the order they started.
  std::vector<Item> shown() const;
  // Every running download.
  const std::vector<Item>& all() const { return items_; }

  // shown() may have changed.
  [[nodiscard]] Subscription observe(std::function<void()> handler) {
    return changed_.connect([h = std::move(handler)] { h(); });
  }

  // Sizes as the desktop writes them ("1.5 GB", "820 kB", "12 bytes"), in SI units.
  static std::string byteCountText(std::uint64_t bytes);

 private:
  void tellSoon();
  void tellNow();

  std::vector<Item> items_;
  std::vector<std::function<void()>> cancels_;  // parallel to items_
  std::uint64_t nextId_ = 1;
  Signal<> changed_;
  bool progressPending_ = false;
  // Timers hold this weakly: they do nothing once the list is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nb
