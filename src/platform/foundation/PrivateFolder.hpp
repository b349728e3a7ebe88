#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nb {

// A folder the application keeps its own data in (cache, data, website data, downloads,
// updates), which no other user may have made, reach or redirect: each of its own levels is
// made for this user alone (0700) or, when it exists, must be a real folder (not a symbolic
// link) that belongs to this user; one that others could enter is closed to them (0700). The
// levels above (the user's own XDG folders) are made when missing and otherwise taken as they
// are. Levels are walked with the folder handles themselves, so a link put in place while the
// walk runs is not followed either.
class PrivateFolder {
 public:
  PrivateFolder() = delete;

  // Makes or checks the last `ownLevels` folders of `folder` (an absolute path). None when the
  // folder can be used; otherwise why not, in words for the user ("/x/y is a symbolic link,
  // not a folder of this user's").
  static std::optional<std::string> ensure(const std::filesystem::path& folder, int ownLevels = 1);

  // A refused folder, as the user is told of it. Any thread.
  struct Refusal {
    std::string folder;
    std::string reason;
  };
  // Tells `observer` of every refusal from now on, and of those before it, once per folder
  // (none: refusals wait). Any thread; the observer runs on the reporting thread.
  static void setRefusalObserver(std::function<void(const Refusal&)> observer);
  // ensure(), with a refusal also reported to the observer.
  static std::optional<std::string> ensureOrReport(const std::filesystem::path& folder,
                                                   int ownLevels = 1);
};

}  // namespace nb
