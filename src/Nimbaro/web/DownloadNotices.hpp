#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nb {

// Tells the user about downloads that were saved and not opened, and where they are: one
// message for a burst of them, not one window per file. Notices that come while the message
// is on screen wait for it to be dismissed and then come as one more. Main thread.
class DownloadNotices {
 public:
  // Shows a message with a detail; `dismissed` runs once it is gone.
  using Tell = std::function<void(const std::string& message, const std::string& detail,
                                  std::function<void()> dismissed)>;
  enum class Reason {
    // The file can run programs.
    canRun,
    // The page started the download without a click or key press of the user's.
    notStartedByUser,
  };
  // How long notices are gathered before the message shows.
  static constexpr std::chrono::milliseconds gatherTime{500};
  // At most this many files are named in one message.
  static constexpr std::size_t maximumNamedFiles = 5;

  explicit DownloadNotices(Tell tell);
  DownloadNotices(const DownloadNotices&) = delete;
  DownloadNotices& operator=(const DownloadNotices&) = delete;

  // The file at `path` was saved and not opened for `reason`.
  void add(std::string path, Reason reason);

 private:
  struct Notice {
    std::string path;
    Reason reason;
  };
  void showSoon();
  void show();

  Tell tell_;
  std::vector<Notice> pending_;
  bool scheduled_ = false;
  bool onScreen_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nb
