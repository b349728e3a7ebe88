/*
 * Creates a folder whose last levels are made and checked one at a time through open folder
 * handles, so each ends as a real folder of the effective user with mode 0700; levels above are
 * only created. Refusals are reported once per folder to a process-wide observer, and queued until
 * one is set.
 */
#include "platform/foundation/PrivateFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace nb {

namespace {

// A folder handle, closed when it goes.
class FolderHandle {
 public:
  explicit FolderHandle(int fd = -1) : fd_(fd) {}
  ~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  // Closes its own handle before taking the other's; this is how the walk steps down, closing the
  // parent once the child is open.
  FolderHandle& operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string systemError(const std::filesystem::path& at, int error) {
  return at.string() + ": " + std::generic_category().message(error);
}

// Makes every missing folder of `path` with 0700; those there are left as they are.
std::optional<std::string> makeUserFolders(const std::filesystem::path& path) {
  std::filesystem::path part;
  // Creates each prefix from the root down; a prefix that already exists, whatever it is, counts
  // as done.
  for (const auto& piece : path) {
    part /= piece;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return systemError(part, errno);
  }
  return std::nullopt;
}

struct Reporting {
  std::mutex mutex;
  std::function<void(const PrivateFolder::Refusal&)> observer;
  std::vector<PrivateFolder::Refusal> waiting;
  std::set<std::string> told;
};

Reporting& reporting() {
  static Reporting r;
  return r;
}

}  // namespace

std::optional<std::string> PrivateFolder::ensure(const std::filesystem::path& folder,
                                                 int ownLevels) {
  std::filesystem::path path = folder.lexically_normal();
  if (!path.is_absolute()) return folder.string() + " is not an absolute path";
  std::vector<std::string> pieces;
  for (const auto& piece : path.relative_path()) {
    if (!piece.empty()) pieces.push_back(piece.string());
  }
  // Negative ownLevels counts as 0, and more levels than the path has counts as all of them. With
  // /home/u/.local/share/app and 2, above is /home/u/.local, and share then app are made and
  // checked.
  const std::size_t own = std::min(pieces.size(), static_cast<std::size_t>(std::max(ownLevels, 0)));
  std::filesystem::path above = path.root_path();
  for (std::size_t i = 0; i + own < pieces.size(); ++i) above /= pieces[i];
  if (auto failed = makeUserFolders(above)) return failed;

  FolderHandle current(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return systemError(above, errno);
  std::filesystem::path at = above;
  for (std::size_t i = pieces.size() - own; i < pieces.size(); ++i) {
    const std::string& name = pieces[i];
    at /= name;
    // Made relative to the open parent, so a parent swapped after it was checked cannot redirect
    // the folder.
    if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
      return systemError(at, errno);
    }
    struct stat seen {};
    if (::fstatat(current.get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
      return systemError(at, errno);
    }
    if (S_ISLNK(seen.st_mode))
      return at.string() + " is a symbolic link, not a folder of this user's";
    if (!S_ISDIR(seen.st_mode)) return at.string() + " is not a folder";
    if (seen.st_uid != ::geteuid()) return at.string() + " belongs to another user";
    FolderHandle next(
        ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      return errno == ELOOP || errno == ENOTDIR
                 ? at.string() + " is a symbolic link, not a folder of this user's"
                 : systemError(at, errno);
    }
    struct stat opened {};
    if (::fstat(next.get(), &opened) != 0) return systemError(at, errno);
    // Something else was put in its place between the look and the opening.
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino ||
        opened.st_uid != ::geteuid()) {
      return at.string() + " changed while it was checked";
    }
    // Only a folder whose permission bits differ from 0700 is changed, through its handle.
    if ((opened.st_mode & 07777) != 0700 && ::fchmod(next.get(), 0700) != 0) {
      return systemError(at, errno);
    }
    current = std::move(next);
  }
  return std::nullopt;
}

void PrivateFolder::setRefusalObserver(std::function<void(const Refusal&)> observer) {
  std::vector<Refusal> waiting;
  {
    Reporting& r = reporting();
    std::lock_guard lock(r.mutex);
    r.observer = std::move(observer);
    // Refusals held while there was no observer are handed to a non-empty one; clearing the
    // observer keeps them waiting.
    if (r.observer) waiting.swap(r.waiting);
    observer = r.observer;
  }
  // Called outside the lock, with a copy of the observer, so it may call back into this class.
  for (const auto& refusal : waiting) observer(refusal);
}

std::optional<std::string> PrivateFolder::ensureOrReport(const std::filesystem::path& folder,
                                                         int ownLevels) {
  auto reason = ensure(folder, ownLevels);
  if (!reason) return std::nullopt;
  Refusal refusal{folder.lexically_normal().string(), *reason};
  std::function<void(const Refusal&)> observer;
  {
    Reporting& r = reporting();
    std::lock_guard lock(r.mutex);
    // A folder already refused once is not reported again, though the reason is still returned.
    if (!r.told.insert(refusal.folder).second) return reason;
    if (!r.observer) {
      r.waiting.push_back(refusal);
      return reason;
    }
    observer = r.observer;
  }
  observer(refusal);
  return reason;
}

}  // namespace nb
