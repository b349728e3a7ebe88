#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/Data.hpp"
#include "platform/foundation/Date.hpp"

namespace nb {

// A typed value kept in a defaults suite.
using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, Data, Date>;

enum class DefaultsKind { Bool, Integer, Double, String, Data, Date };
DefaultsKind kindOf(const DefaultsValue& v);

// A named key-value store shared by the processes of one user, like the desktop platform's
// user defaults. Each suite is one SQLite database in WAL mode at
//   $XDG_DATA_HOME/<suite name>/defaults.sqlite3   (~/.local/share when XDG_DATA_HOME is unset)
// Every write is committed at once, so another process reading the suite sees it, and two
// processes writing one suite lose nothing. Values are never cached in memory: every read asks
// the database. Calls on one suite are serialised, so it may be shared between threads.
class DefaultsSuite {
 private:
  struct Impl;
  struct PrivateTag {
    explicit PrivateTag() = default;
  };

 public:
  // Opens (creating when needed) the suite. Gives nullptr, never throws, when it cannot be
  // opened: an empty name, a name with "/" or a leading ".", a name longer than 200 bytes, or a
  // folder or database that cannot be created or opened. One process shares one connection per
  // suite while any caller holds it. A database file that is no database SQLite can read (its
  // header overwritten) is moved aside, to "<file>.unreadable-<UTC date and time>" beside it,
  // with an error line, and an empty suite takes its place, the same one for every process.
  // Every file kept aside so beside the database that nobody was told of yet (markKeptAsideTold)
  // is reported to the problem observer when a process first opens the suite, whichever
  // process moved it.
  static std::shared_ptr<DefaultsSuite> open(const std::string& suiteName);
  // The process's own suite, named after the bundle identifier. Never nullptr: when its file
  // cannot be opened, an error is logged and the values live in memory for this process.
  static std::shared_ptr<DefaultsSuite> standard();
  // The suite named by the App Group identifier, or the standard suite when it cannot be opened.
  static std::shared_ptr<DefaultsSuite> appGroupOrStandard();
  // Where open() keeps the suite's database, without opening or creating anything; none for a
  // name open() refuses or when there is no home folder.
  static std::optional<std::string> databasePath(const std::string& suiteName);

  // Something that keeps a suite's values from being saved, told to the observer (on the
  // thread where it happened, once per failed write): a write the database refused, or a
  // suite that could not be opened and lives in memory for this process. Also an unreadable
  // database moved aside (`movedAside`, where it now is in `keptAside`; `reason` only in the
  // process that moved it): the suite started empty, and what it held is lost to every process.
  struct Problem {
    enum class Kind { writeFailed, keptInMemory, movedAside };
    enum class Cause { diskFull, readOnly, other };
    Kind kind = Kind::writeFailed;
    Cause cause = Cause::other;
    std::string suiteName;
    std::string folder;     // the suite's folder; empty when there is none
    std::string reason;     // in the system's or the database's own words
    std::string keptAside;  // movedAside: the unreadable file's new path
  };
  // Replaces the observer (none: nobody is told). Any thread.
  static void setProblemObserver(std::function<void(const Problem&)> observer);
  // Where the names of the files kept aside that the user was told of are kept, in the suite.
  static constexpr std::string_view keptAsideToldKey = "nb.defaults.unreadableFilesTold";
  // The user was told of this movedAside problem: it is not reported again.
  static void markKeptAsideTold(const Problem& problem);

  // Built by open()/standard() only: PrivateTag cannot be made outside this class.
  DefaultsSuite(PrivateTag, std::string name, std::unique_ptr<Impl> impl);
  ~DefaultsSuite();
  DefaultsSuite(const DefaultsSuite&) = delete;
  DefaultsSuite& operator=(const DefaultsSuite&) = delete;

  const std::string& name() const { return name_; }

  // The stored object with its kind, or none.
  std::optional<DefaultsValue> object(const std::string& key) const;
  // Each set/remove is one committed statement. A write that fails (disk full, read-only
  // file) is logged at error level and leaves the previous value; set() then gives false, for
  // a caller that must not report the value as stored.
  bool set(const std::string& key, DefaultsValue value);
  void remove(const std::string& key);

  // Accessors that convert the way the platform's user defaults do:
  // integer: Integer as is; Double truncated toward zero; Bool as 0/1; String parsed as a
  //   decimal integer (leading/trailing blanks allowed, else 0); absent or other kinds: 0.
  std::int64_t integer(const std::string& key) const;
  // string: String as is; Integer, Double and Bool as their text ("42", "1.5", "1"/"0");
  //   absent or other kinds: none.
  std::optional<std::string> string(const std::string& key) const;
  // data: Data only; date: Date only; boolValue: Bool only (none otherwise).
  std::optional<Data> data(const std::string& key) const;
  std::optional<Date> date(const std::string& key) const;
  std::optional<bool> boolValue(const std::string& key) const;

 private:
  // open(), telling why a suite cannot be opened.
  static std::shared_ptr<DefaultsSuite> open(const std::string& suiteName, Problem* problem);
  static std::unique_ptr<Impl> replaceUnreadableDatabase(const std::string& name,
                                                         const std::string& path,
                                                         std::string* movedReason);
  // Tells the observer of each file kept aside beside `database` that nobody was told of.
  void reportFilesKeptAside(const std::string& database, const std::string& movedReason) const;
  // Tells the observer why the last statement did not write. Called with the lock held.
  void reportWriteFailure() const;

  std::string name_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
