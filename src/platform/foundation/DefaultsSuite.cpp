#include "platform/foundation/DefaultsSuite.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/PrivateFolder.hpp"
#include "platform/log/Logger.hpp"

namespace nb {

namespace {

// Suite names become a folder name, so they must stay one path component.
constexpr std::size_t kMaxSuiteNameBytes = 200;
// How long a statement waits for another process's write lock before it gives up.
constexpr int kBusyTimeoutMs = 5000;

// The kind column. These numbers are on disk: never renumber them.
enum StoredKind : int {
  kStoredBool = 0,
  kStoredInteger = 1,
  kStoredDouble = 2,
  kStoredString = 3,
  kStoredData = 4,
  kStoredDate = 5,
};

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Resets a cached statement and drops its bindings when a call is done with it, whatever path
// the call leaves by, so the next call starts clean and no read transaction stays open.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
  ~StatementUse() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

const Logger& defaultsLog() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "defaults");
  return logger;
}

bool validSuiteName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxSuiteNameBytes && name.front() != '.' &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::optional<std::string> dataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::string(found->pw_dir) + "/.local/share";
  }
  return std::nullopt;
}

StmtPtr prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return StmtPtr(raw);
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal integer with optional sign and surrounding blanks; anything else (or a value
// out of range) is not one.
std::optional<std::int64_t> parseDecimalInteger(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  if (b < e && text[b] == '+') {
    ++b;
    if (b < e && (text[b] == '-' || text[b] == '+')) return std::nullopt;
  }
  if (b == e) return std::nullopt;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, value);
  if (ec != std::errc() || ptr != text.data() + e) return std::nullopt;
  return value;
}

std::int64_t truncateToInteger(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);  // truncates toward zero
}

std::string shortestText(double d) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
  if (ec != std::errc()) return std::to_string(d);
  return std::string(buf, ptr);
}

}  // namespace

DefaultsKind kindOf(const DefaultsValue& v) {
  switch (v.index()) {
    case 0:
      return DefaultsKind::Bool;
    case 1:
      return DefaultsKind::Integer;
    case 2:
      return DefaultsKind::Double;
    case 3:
      return DefaultsKind::String;
    case 4:
      return DefaultsKind::Data;
    default:
      return DefaultsKind::Date;
  }
}

struct DefaultsSuite::Impl {
  DbPtr db;
  std::string folder;  // empty for a suite in memory
  StmtPtr select;
  StmtPtr upsert;
  StmtPtr erase;
  // Serialises use of the cached statements when a suite is shared between threads.
  std::mutex mutex;

  // Why an opening failed: SQLite's result code and its text.
  struct OpenFailure {
    int code = SQLITE_OK;
    std::string text;
    // The file is there but holds no database SQLite can read (its header overwritten, say).
    bool unreadable() const {
      return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
    }
  };

  // Opens the database at `path` (":memory:" for a suite that is not kept on disk).
  static std::unique_ptr<Impl> openDatabase(const std::string& path,
                                            OpenFailure* failure = nullptr) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    DbPtr db(raw);  // closed on every early return, also when open failed
    auto fail = [&](int code) -> std::unique_ptr<Impl> {
      if (failure) {
        failure->code = code;
        failure->text = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code);
      }
      return nullptr;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    sqlite3_extended_result_codes(db.get(), 1);
    // WAL lets one process read while another writes. The journal mode is kept in the file,
    // so only the first opener changes it; the others find it already set.
    if (!exec(db.get(), "PRAGMA journal_mode=WAL")) return fail(sqlite3_extended_errcode(db.get()));
    if (!exec(db.get(),
              "CREATE TABLE IF NOT EXISTS defaults ("
              "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)")) {
      return fail(sqlite3_extended_errcode(db.get()));
    }
    auto impl = std::make_unique<Impl>();
    impl->select = prepare(db.get(), "SELECT kind, value FROM defaults WHERE key = ?1");
    impl->upsert = prepare(db.get(),
                           "INSERT INTO defaults (key, kind, value) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, "
                           "value = excluded.value");
    impl->erase = prepare(db.get(), "DELETE FROM defaults WHERE key = ?1");
    if (!impl->select || !impl->upsert || !impl->erase) {
      return fail(sqlite3_extended_errcode(db.get()));
    }
    impl->db = std::move(db);
    return impl;
  }

  std::string lastError() const { return sqlite3_errmsg(db.get()); }
};

namespace {

// Open suites by database path, so that one process shares a connection per suite while
// anyone holds it. Keyed by path, not name: XDG_DATA_HOME may point elsewhere later.
std::mutex gCacheMutex;
std::map<std::string, std::weak_ptr<DefaultsSuite>> gOpenSuites;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// "<database>.unreadable-2026-12-17T020512Z" beside the database, numbered when that name is
// taken already (two in one second).
std::string setAsidePath(const std::string& database) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H%M%SZ", &utc);
  const std::string base = database + ".unreadable-" + stamp;
  std::string candidate = base;
  for (int n = 2; pathExists(candidate) || pathExists(candidate + "-wal"); ++n) {
    candidate = base + "-" + std::to_string(n);
  }
  return candidate;
}

}  // namespace

namespace {

std::mutex gObserverMutex;
std::function<void(const DefaultsSuite::Problem&)> gProblemObserver;

void tell(const DefaultsSuite::Problem& problem) {
  std::function<void(const DefaultsSuite::Problem&)> observer;
  {
    std::lock_guard lock(gObserverMutex);
    observer = gProblemObserver;
  }
  if (observer) observer(problem);
}

DefaultsSuite::Problem::Cause causeOfDatabaseError(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
      return DefaultsSuite::Problem::Cause::diskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return DefaultsSuite::Problem::Cause::readOnly;
    default:
      return DefaultsSuite::Problem::Cause::other;
  }
}

DefaultsSuite::Problem::Cause causeOfSystemError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return DefaultsSuite::Problem::Cause::diskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return DefaultsSuite::Problem::Cause::readOnly;
    default:
      return DefaultsSuite::Problem::Cause::other;
  }
}

// The database names the file it could not open or write, not why: the folder may tell. Gives
// the cause and the reason, the system's words for it where the folder tells more.
void refineCause(DefaultsSuite::Problem& problem) {
  if (problem.cause != DefaultsSuite::Problem::Cause::other || problem.folder.empty()) return;
  struct statvfs fs {};
  if (::statvfs(problem.folder.c_str(), &fs) == 0) {
    if (fs.f_flag & ST_RDONLY) {
      problem.cause = DefaultsSuite::Problem::Cause::readOnly;
      problem.reason = std::strerror(EROFS);
      return;
    }
    if (fs.f_bavail == 0) {
      problem.cause = DefaultsSuite::Problem::Cause::diskFull;
      problem.reason = std::strerror(ENOSPC);
      return;
    }
  }
  if (::access(problem.folder.c_str(), W_OK) != 0 && errno != ENOENT) {
    problem.cause = DefaultsSuite::Problem::Cause::readOnly;
    problem.reason = std::strerror(errno);
  }
}

}  // namespace

void DefaultsSuite::setProblemObserver(std::function<void(const Problem&)> observer) {
  std::lock_guard lock(gObserverMutex);
  gProblemObserver = std::move(observer);
}

// A database file SQLite cannot read would otherwise leave the suite unusable for good: every
// process that shares the suite (the application and its widgets) would fall back to values
// of its own. The first process to find it moves it aside, keeping it for whoever wants to look
// at it, and puts an empty database in its place; the others, waiting on the same lock, find
// that one. The lock is the unreadable file's own (an advisory flock, which SQLite's own
// locks do not touch), so a process that arrives after the move opens the new file at once.
std::unique_ptr<DefaultsSuite::Impl> DefaultsSuite::replaceUnreadableDatabase(
    const std::string& name, const std::string& path, std::string* movedReason) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Impl::openDatabase(path);  // gone already: someone moved it
  int rc;
  do {
    rc = ::flock(file.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return nullptr;
  struct stat held = {};
  struct stat current = {};
  if (::fstat(file.get(), &held) != 0) return nullptr;
  if (::stat(path.c_str(), &current) != 0 || current.st_ino != held.st_ino ||
      current.st_dev != held.st_dev) {
    return Impl::openDatabase(path);  // another process moved it while this one waited
  }
  Impl::OpenFailure failure;
  if (auto impl = Impl::openDatabase(path, &failure)) return impl;
  if (!failure.unreadable()) return nullptr;

  const std::string aside = setAsidePath(path);
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    defaultsLog().error("the defaults suite %s cannot be read (%s) and cannot be moved aside: %s",
                        name.c_str(), failure.text.c_str(), std::strerror(errno));
    return nullptr;
  }
  // Its log belongs to it (replayed onto a new database it would be read as that one's);
  // the shared-memory index is rebuilt from the log by whoever opens it.
  if (pathExists(path + "-wal")) ::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
  auto fresh = Impl::openDatabase(path);
  defaultsLog().error(
      "the defaults suite %s could not be read (%s): it was moved to %s, and an empty suite "
      "takes its place",
      name.c_str(), failure.text.c_str(), aside.c_str());
  if (movedReason) *movedReason = failure.text;
  return fresh;
}

DefaultsSuite::DefaultsSuite(PrivateTag, std::string name, std::unique_ptr<Impl> impl)
    : name_(std::move(name)), impl_(std::move(impl)) {}

DefaultsSuite::~DefaultsSuite() = default;

std::optional<std::string> DefaultsSuite::databasePath(const std::string& suiteName) {
  if (!validSuiteName(suiteName)) return std::nullopt;
  const auto home = dataHome();
  if (!home) return std::nullopt;
  // Normalised, so "/x/" and "/x" name one cached connection.
  const std::string folder = (std::filesystem::path(*home) / suiteName).lexically_normal();
  return folder + "/defaults.sqlite3";
}

void DefaultsSuite::reportFilesKeptAside(const std::string& database,
                                         const std::string& movedReason) const {
  const std::filesystem::path file(database);
  const std::string prefix = file.filename().string() + ".unreadable-";
  const std::string told = string(std::string(keptAsideToldKey)).value_or("");
  const auto wasTold = [&told](const std::string& name) {
    std::size_t from = 0;
    while (from <= told.size()) {
      const std::size_t end = std::min(told.find('\n', from), told.size());
      if (told.compare(from, end - from, name) == 0 && end - from == name.size()) return true;
      from = end + 1;
    }
    return false;
  };
  std::error_code ec;
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    if (name.size() > 4 && (name.ends_with("-wal") || name.ends_with("-shm"))) continue;
    if (!wasTold(name)) kept.push_back(name);
  }
  std::sort(kept.begin(), kept.end());  // oldest first: the names carry the date
  for (const std::string& name : kept) {
    Problem problem;
    problem.kind = Problem::Kind::movedAside;
    problem.suiteName = name_;
    problem.folder = file.parent_path().string();
    problem.keptAside = (file.parent_path() / name).string();
    // Only the process that moved it knows why; another one finds it moved.
    if (&name == &kept.back()) problem.reason = movedReason;
    tell(problem);
  }
}

void DefaultsSuite::markKeptAsideTold(const Problem& problem) {
  if (problem.kind != Problem::Kind::movedAside || problem.keptAside.empty()) return;
  auto suite = open(problem.suiteName);
  if (!suite) return;
  const std::string name = std::filesystem::path(problem.keptAside).filename().string();
  std::string told = suite->string(std::string(keptAsideToldKey)).value_or("");
  if (("\n" + told + "\n").find("\n" + name + "\n") != std::string::npos) return;
  if (!told.empty()) told += "\n";
  suite->set(std::string(keptAsideToldKey), told + name);
}

std::shared_ptr<DefaultsSuite> DefaultsSuite::open(const std::string& suiteName) {
  return open(suiteName, nullptr);
}

std::shared_ptr<DefaultsSuite> DefaultsSuite::open(const std::string& suiteName, Problem* problem) {
  try {
    const std::optional<std::string> database = databasePath(suiteName);
    if (!database) return nullptr;
    const std::string& path = *database;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (problem) problem->folder = folder;

    std::lock_guard lock(gCacheMutex);
    if (auto it = gOpenSuites.find(path); it != gOpenSuites.end()) {
      if (auto existing = it->second.lock()) return existing;
      gOpenSuites.erase(it);
    }
    // The suite's folder is this user's alone (not a link, nobody else's, 0700), or unused.
    errno = 0;
    if (auto refused = PrivateFolder::ensure(folder, 1)) {
      if (problem) {
        problem->cause = causeOfSystemError(errno);
        problem->reason = *refused;
      }
      return nullptr;
    }
    Impl::OpenFailure failure;
    auto impl = Impl::openDatabase(path, &failure);
    std::string movedReason;
    if (!impl && failure.unreadable()) {
      impl = replaceUnreadableDatabase(suiteName, path, &movedReason);
    }
    if (!impl) {
      if (problem) {
        problem->cause = causeOfDatabaseError(failure.code);
        problem->reason = failure.text;
        refineCause(*problem);
      }
      return nullptr;
    }
    impl->folder = folder;
    auto suite = std::make_shared<DefaultsSuite>(PrivateTag{}, suiteName, std::move(impl));
    gOpenSuites[path] = suite;
    suite->reportFilesKeptAside(path, movedReason);
    return suite;
  } catch (const std::exception&) {
    return nullptr;  // out of memory or similar: the suite is simply unavailable
  }
}

std::shared_ptr<DefaultsSuite> DefaultsSuite::standard() {
  const std::string& name = Bundle::main().bundleIdentifier();
  Problem problem;
  problem.kind = Problem::Kind::keptInMemory;
  problem.suiteName = name;
  problem.reason = "there is no home folder";
  if (auto suite = open(name, &problem)) return suite;
  // The process's own defaults must exist for the application to run at all. When its file
  // cannot be opened, values live in memory for the rest of the process.
  static std::mutex fallbackMutex;
  static std::map<std::string, std::shared_ptr<DefaultsSuite>> fallbacks;
  std::lock_guard lock(fallbackMutex);
  auto& slot = fallbacks[name];
  if (!slot) {
    auto impl = Impl::openDatabase(":memory:");
    if (!impl) std::abort();  // an in-memory database only fails when memory is exhausted
    defaultsLog().error("cannot open the defaults suite %s (%s); settings are kept in memory only",
                        name.c_str(), problem.reason.c_str());
    slot = std::make_shared<DefaultsSuite>(PrivateTag{}, name, std::move(impl));
    tell(problem);
  }
  return slot;
}

std::shared_ptr<DefaultsSuite> DefaultsSuite::appGroupOrStandard() {
  if (auto suite = open(Bundle::main().appGroupIdentifier())) return suite;
  return standard();
}

std::optional<DefaultsValue> DefaultsSuite::object(const std::string& key) const {
  std::lock_guard lock(impl_->mutex);
  StatementUse use(impl_->select.get());
  sqlite3_stmt* s = use.get();
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) {
    defaultsLog().error("DefaultsSuite read failed for %s in %s: %s", key.c_str(), name_.c_str(),
                        impl_->lastError().c_str());
    return std::nullopt;
  }
  const bool isNull = sqlite3_column_type(s, 1) == SQLITE_NULL;
  switch (sqlite3_column_int(s, 0)) {
    case kStoredBool:
      return DefaultsValue(sqlite3_column_int64(s, 1) != 0);
    case kStoredInteger:
      return DefaultsValue(static_cast<std::int64_t>(sqlite3_column_int64(s, 1)));
    case kStoredDouble:
      // SQLite keeps NaN as NULL; a NULL double can only have been one.
      return DefaultsValue(isNull ? std::numeric_limits<double>::quiet_NaN()
                                  : sqlite3_column_double(s, 1));
    case kStoredString: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      const int n = sqlite3_column_bytes(s, 1);
      return DefaultsValue(text ? std::string(text, static_cast<std::size_t>(n)) : std::string());
    }
    case kStoredData: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 1));
      const int n = sqlite3_column_bytes(s, 1);
      return DefaultsValue(bytes ? Data(bytes, bytes + n) : Data());
    }
    case kStoredDate:
      return DefaultsValue(
          Date(isNull ? std::numeric_limits<double>::quiet_NaN() : sqlite3_column_double(s, 1)));
    default:
      return std::nullopt;  // a kind this version does not know
  }
}

bool DefaultsSuite::set(const std::string& key, DefaultsValue value) {
  std::lock_guard lock(impl_->mutex);
  StatementUse use(impl_->upsert.get());
  sqlite3_stmt* s = use.get();
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  std::visit(
      [s](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          sqlite3_bind_int(s, 2, kStoredBool);
          sqlite3_bind_int64(s, 3, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          sqlite3_bind_int(s, 2, kStoredInteger);
          sqlite3_bind_int64(s, 3, v);
        } else if constexpr (std::is_same_v<T, double>) {
          sqlite3_bind_int(s, 2, kStoredDouble);
          sqlite3_bind_double(s, 3, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          sqlite3_bind_int(s, 2, kStoredString);
          sqlite3_bind_text64(s, 3, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if constexpr (std::is_same_v<T, Data>) {
          sqlite3_bind_int(s, 2, kStoredData);
          // A null pointer would bind NULL; an empty value must stay an empty blob.
          static const std::uint8_t empty = 0;
          sqlite3_bind_blob64(s, 3, v.empty() ? &empty : v.data(), v.size(), SQLITE_TRANSIENT);
        } else {
          sqlite3_bind_int(s, 2, kStoredDate);
          sqlite3_bind_double(s, 3, v.timeIntervalSince1970());
        }
      },
      value);
  if (sqlite3_step(s) != SQLITE_DONE) {
    defaultsLog().error("DefaultsSuite write failed for %s in %s: %s", key.c_str(), name_.c_str(),
                        impl_->lastError().c_str());
    reportWriteFailure();
    return false;
  }
  return true;
}

void DefaultsSuite::reportWriteFailure() const {
  Problem problem;
  problem.kind = Problem::Kind::writeFailed;
  problem.cause = causeOfDatabaseError(sqlite3_extended_errcode(impl_->db.get()));
  problem.suiteName = name_;
  problem.folder = impl_->folder;
  problem.reason = impl_->lastError();
  refineCause(problem);
  tell(problem);
}

void DefaultsSuite::remove(const std::string& key) {
  std::lock_guard lock(impl_->mutex);
  StatementUse use(impl_->erase.get());
  sqlite3_stmt* s = use.get();
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_DONE) {
    defaultsLog().error("DefaultsSuite remove failed for %s in %s: %s", key.c_str(), name_.c_str(),
                        impl_->lastError().c_str());
    reportWriteFailure();
  }
}

std::int64_t DefaultsSuite::integer(const std::string& key) const {
  const auto v = object(key);
  if (!v) return 0;
  if (const auto* i = std::get_if<std::int64_t>(&*v)) return *i;
  if (const auto* d = std::get_if<double>(&*v)) return truncateToInteger(*d);
  if (const auto* b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
  if (const auto* s = std::get_if<std::string>(&*v)) return parseDecimalInteger(*s).value_or(0);
  return 0;
}

std::optional<std::string> DefaultsSuite::string(const std::string& key) const {
  const auto v = object(key);
  if (!v) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&*v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&*v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&*v)) return shortestText(*d);
  if (const auto* b = std::get_if<bool>(&*v)) return std::string(*b ? "1" : "0");
  return std::nullopt;
}

std::optional<Data> DefaultsSuite::data(const std::string& key) const {
  auto v = object(key);
  if (v) {
    if (auto* d = std::get_if<Data>(&*v)) return std::move(*d);
  }
  return std::nullopt;
}

std::optional<Date> DefaultsSuite::date(const std::string& key) const {
  const auto v = object(key);
  if (v) {
    if (const auto* d = std::get_if<Date>(&*v)) return *d;
  }
  return std::nullopt;
}

std::optional<bool> DefaultsSuite::boolValue(const std::string& key) const {
  const auto v = object(key);
  if (v) {
    if (const auto* b = std::get_if<bool>(&*v)) return *b;
  }
  return std::nullopt;
}

}  // namespace nb
