/*
 * Gathers downloads that were saved but not opened, and tells the user about them through the
 * injected Tell callback. add queues a notice and, unless a message is on screen, schedules one
 * show after gatherTime. show drains the whole queue into a single message. While a message is up,
 * new notices only queue, and its dismissal schedules the next gathering. Timers and the dismissal
 * callback hold alive_ weakly, so they do nothing once the object is gone.
 */
#include "Nimbaro/web/DownloadNotices.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/async/Executor.hpp"

namespace nb {

namespace {

// Wraps the file name in typographic quotes for the message line.
std::string quoted(const std::string& name) {
  return "“" + name + "”";
}

std::string why(DownloadNotices::Reason reason) {
  switch (reason) {
    case DownloadNotices::Reason::canRun:
      return "Files that can run programs are never opened from a page.";
    case DownloadNotices::Reason::notStartedByUser:
      return "The page started this download without a click or a key press of yours, so it "
             "was not opened.";
  }
  // Reached only for a value outside the two enumerators, which gives an empty reason.
  return {};
}

}  // namespace

DownloadNotices::DownloadNotices(Tell tell) : tell_(std::move(tell)) {}

void DownloadNotices::add(std::string path, Reason reason) {
  pending_.push_back({std::move(path), reason});
  if (!onScreen_) showSoon();
}

void DownloadNotices::showSoon() {
  // Only one timer runs at a time, so every add during the gather window joins the same batch.
  if (scheduled_) return;
  scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  mainExecutor().postAfter(gatherTime, [this, alive] {
    if (!alive.lock()) return;
    scheduled_ = false;
    show();
  });
}

void DownloadNotices::show() {
  // Without a Tell callback nothing is shown, and the notices stay queued.
  if (pending_.empty() || onScreen_ || !tell_) return;
  // Emptying the queue here means notices added while this message is up form the next batch.
  std::vector<Notice> notices = std::exchange(pending_, {});
  std::string message;
  std::string detail;
  if (notices.size() == 1) {
    const std::filesystem::path file(notices[0].path);
    message = quoted(file.filename().string()) + " was downloaded but not opened";
    detail = why(notices[0].reason) + " It was saved in " + file.parent_path().string() + ".";
  } else {
    message = std::to_string(notices.size()) + " files were downloaded but not opened";
    const bool allRun = std::all_of(notices.begin(), notices.end(),
                                    [](const Notice& n) { return n.reason == Reason::canRun; });
    const bool noneRun = std::none_of(notices.begin(), notices.end(),
                                      [](const Notice& n) { return n.reason == Reason::canRun; });
    if (allRun) {
      detail = "Files that can run programs are never opened from a page.";
    } else if (noneRun) {
      detail =
          "The page started these downloads without a click or a key press of yours, so "
          "they were not opened.";
    } else {
      detail =
          "Files that can run programs, and files a page downloads without a click or a "
          "key press of yours, are never opened from a page.";
    }
    detail += " They were saved as:";
    // With 8 notices, the first 5 paths are listed and "and 3 more in …" follows.
    const std::size_t named = std::min(notices.size(), maximumNamedFiles);
    for (std::size_t i = 0; i < named; ++i) detail += "\n" + notices[i].path;
    if (notices.size() > named) {
      // The folder two levels above the first unnamed file: "/home/u/Downloads/a.pdf" gives
      // "/home/u".
      const std::filesystem::path root =
          std::filesystem::path(notices[named].path).parent_path().parent_path();
      detail +=
          "\nand " + std::to_string(notices.size() - named) + " more in " + root.string() + ".";
    }
  }
  // Set before tell_ so adds during the message only queue.
  onScreen_ = true;
  std::weak_ptr<bool> alive = alive_;
  // On dismissal, a batch that arrived while the message was shown gets its own gathering.
  tell_(message, detail, [this, alive] {
    if (!alive.lock()) return;
    onScreen_ = false;
    if (!pending_.empty()) showSoon();
  });
}

}  // namespace nb
