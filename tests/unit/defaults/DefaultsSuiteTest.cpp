/*
 * Tests DefaultsSuite, a key-value store kept in one SQLite file per suite under the data home.
 * Each test opens suites through DefaultsSuite::open, writes and reads values, and often checks
 * the file itself through a second sqlite3 connection. The fixture points XDG_DATA_HOME into a
 * temporary folder before each test and restores the environment after it, so every test starts
 * from an empty tree. The cases cover value kinds and conversions, failed writes and the problem
 * observer, name checks, folder creation and permissions, recovery of unreadable files, sharing
 * within a process and across threads, and the in-memory fallback of the standard suite.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"
#include "support/RefusedWrites.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

namespace fs = std::filesystem;

// Points XDG_DATA_HOME (and HOME) at a fresh folder for one test and puts them back after.
class DefaultsSuiteTest : public testing::Test {
 protected:
  // Both variables are saved before anything is changed, so TearDown can put them back even when a
  // test sets them itself; HOME is saved here although only some tests set it.
  void SetUp() override {
    saveEnv("XDG_DATA_HOME", savedXdg_);
    saveEnv("HOME", savedHome_);
    // The data folder need not exist yet: open is expected to create it.
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("NB_LOG_QUIET", "1", 1);
  }
  // Each saved variable is put back, or unset if it was absent before the test; NB_LOG_QUIET is
  // simply unset rather than restored.
  void TearDown() override {
    restoreEnv("XDG_DATA_HOME", savedXdg_);
    restoreEnv("HOME", savedHome_);
    unsetenv("NB_LOG_QUIET");
  }

  fs::path dataHome() const { return root_.path() / "data"; }
  // Mirrors the layout open uses, <data home>/<suite>/defaults.sqlite3; every direct look at a
  // file goes through here, so a change of layout must be made here too.
  fs::path databasePath(const std::string& suite) const {
    return dataHome() / suite / "defaults.sqlite3";
  }

  // EXPECT_NE is used instead of ASSERT_NE because gtest's ASSERT macros only work in functions
  // returning void; the failure is recorded with the suite name and the pointer is returned as it
  // is.
  std::shared_ptr<DefaultsSuite> openOrFail(const std::string& name = "test.suite") {
    auto suite = DefaultsSuite::open(name);
    EXPECT_NE(suite, nullptr) << name;
    return suite;
  }

  // A second, independent connection to a suite's file, as another process would have.
  struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const fs::path& path) { sqlite3_open(path.c_str(), &db); }
    ~RawDb() { sqlite3_close(db); }
    // The ASSERT inside this void member returns only from exec, not from the calling test.
    void exec(const std::string& sql) {
      char* err = nullptr;
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
    }
    // Gives the first column of the first row as text, or an empty string when preparing fails, no
    // row comes back or the column is NULL, so those three outcomes look alike.
    std::string text(const std::string& sql) {
      sqlite3_stmt* s = nullptr;
      std::string out;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)) {
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      }
      // sqlite3_finalize accepts a null statement, so this also runs after a failed prepare.
      sqlite3_finalize(s);
      return out;
    }
  };

  // Every suite folder and file the tests make lives under this folder.
  test::TempDir root_{"nb-defaults"};

 private:
  // Leaves the slot empty only when the variable is unset; a variable set to an empty string is
  // kept as a present empty value.
  static void saveEnv(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void restoreEnv(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      setenv(name, slot->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> savedXdg_, savedHome_;
};

// Treats two NaN doubles, or two dates whose seconds are NaN, as equal; without this the NaN case
// could never round-trip because NaN != NaN. Comparing index() first ensures std::get on b cannot
// throw.
bool sameValue(const DefaultsValue& a, const DefaultsValue& b) {
  if (a.index() != b.index()) return false;
  if (auto* d = std::get_if<double>(&a)) {
    double e = std::get<double>(b);
    return (std::isnan(*d) && std::isnan(e)) || *d == e;
  }
  if (auto* d = std::get_if<Date>(&a)) {
    double x = d->timeIntervalSince1970(), y = std::get<Date>(b).timeIntervalSince1970();
    return (std::isnan(x) && std::isnan(y)) || x == y;
  }
  return a == b;
}

// The cases reach the edges of each kind: int64 limits, the smallest subnormal double, infinity,
// NaN, a string with a NUL in the middle, empty data and a date before 1970.
TEST_F(DefaultsSuiteTest, EveryKindComesBackAsStored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* key;
    DefaultsValue value;
    DefaultsKind kind;
  } cases[] = {
      {"bool.true", true, DefaultsKind::Bool},
      {"bool.false", false, DefaultsKind::Bool},
      {"int", std::int64_t{42}, DefaultsKind::Integer},
      {"int.min", std::numeric_limits<std::int64_t>::min(), DefaultsKind::Integer},
      {"int.max", std::numeric_limits<std::int64_t>::max(), DefaultsKind::Integer},
      {"double", 1.5, DefaultsKind::Double},
      {"double.tiny", 5e-324, DefaultsKind::Double},
      {"double.inf", std::numeric_limits<double>::infinity(), DefaultsKind::Double},
      {"double.nan", nan, DefaultsKind::Double},
      {"string", std::string("h\u00e9llo \u2014 \U0001F4C8"), DefaultsKind::String},
      {"string.empty", std::string(), DefaultsKind::String},
      {"string.nul", std::string("a\0b", 3), DefaultsKind::String},
      {"data", Data{0x00, 0xff, 0x10, 0x00}, DefaultsKind::Data},
      {"data.empty", Data{}, DefaultsKind::Data},
      {"date", Date(1741100966.125), DefaultsKind::Date},
      {"date.before1970", Date::distantPast(), DefaultsKind::Date},
      {"date.zero", Date(0), DefaultsKind::Date},
  };
  {
    // This suite is released at the end of the block, so the later open has to read the values
    // back from the file.
    auto suite = openOrFail();
    for (const auto& c : cases) suite->set(c.key, c.value);
  }
  // A fresh connection reads from the file: nothing came from memory.
  auto suite = openOrFail();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Checks the table itself first, so a value that the variant stores as some other kind fails
    // here rather than in the comparison below.
    EXPECT_EQ(kindOf(c.value), c.kind);
    auto got = suite->object(c.key);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(kindOf(*got), c.kind);
    EXPECT_TRUE(sameValue(*got, c.value));
  }
}

// Checks that set picks the right overload for plain literals: an int must not widen to double or
// become bool, and a const char* must not turn into bool through its implicit pointer-to-bool
// conversion.
TEST_F(DefaultsSuiteTest, LiteralsPickTheExpectedKind) {
  auto suite = openOrFail();
  suite->set("int", 42);
  suite->set("text", "words");
  suite->set("flag", true);
  suite->set("real", 2.5);
  EXPECT_EQ(kindOf(*suite->object("int")), DefaultsKind::Integer);
  EXPECT_EQ(kindOf(*suite->object("text")), DefaultsKind::String);
  EXPECT_EQ(kindOf(*suite->object("flag")), DefaultsKind::Bool);
  EXPECT_EQ(kindOf(*suite->object("real")), DefaultsKind::Double);
}

// The table sets the conversion rules. integer() truncates doubles toward zero (-2.9 gives -2),
// clamps doubles out of range to the int64 limits and reads NaN as 0. Strings count only when the
// whole text, blanks aside, is one signed integer in range, so "12abc", "1.5" and "+-3" give 0.
// string() renders numbers and bools (1e300 as "1e+300", true as "1") and gives none for data and
// dates. boolValue() answers only for a stored bool.
TEST_F(DefaultsSuiteTest, AccessorsConvertLikeUserDefaults) {
  const auto none = std::optional<std::string>();
  struct Case {
    const char* name;
    std::optional<DefaultsValue> value;  // none: the key is absent
    std::int64_t integer;
    std::optional<std::string> string;
    std::optional<bool> boolValue;
  } cases[] = {
      {"absent", std::nullopt, 0, none, std::nullopt},
      {"integer", std::int64_t{42}, 42, "42", std::nullopt},
      {"negative integer", std::int64_t{-7}, -7, "-7", std::nullopt},
      {"double", 1.5, 1, "1.5", std::nullopt},
      {"negative double truncates toward zero", -2.9, -2, "-2.9", std::nullopt},
      {"whole double", 3.0, 3, "3", std::nullopt},
      {"huge double", 1e300, std::numeric_limits<std::int64_t>::max(), "1e+300", std::nullopt},
      {"huge negative double", -1e300, std::numeric_limits<std::int64_t>::min(), "-1e+300",
       std::nullopt},
      {"nan", std::numeric_limits<double>::quiet_NaN(), 0, "nan", std::nullopt},
      {"true", true, 1, "1", true},
      {"false", false, 0, "0", false},
      {"numeric string", std::string("42"), 42, "42", std::nullopt},
      {"blanks around", std::string(" \t-17\n"), -17, " \t-17\n", std::nullopt},
      {"plus sign", std::string("+5"), 5, "+5", std::nullopt},
      {"trailing junk", std::string("12abc"), 0, "12abc", std::nullopt},
      {"decimal string", std::string("1.5"), 0, "1.5", std::nullopt},
      {"double sign", std::string("+-3"), 0, "+-3", std::nullopt},
      {"out of range string", std::string("99999999999999999999"), 0, "99999999999999999999",
       std::nullopt},
      {"empty string", std::string(), 0, "", std::nullopt},
      {"word", std::string("true"), 0, "true", std::nullopt},
      {"data", Data{'4', '2'}, 0, none, std::nullopt},
      {"date", Date(1000), 0, none, std::nullopt},
  };
  auto suite = openOrFail();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own name as the key, so no case depends on an earlier one; removing the
    // key makes sure the absent case really is absent.
    if (c.value) {
      suite->set(c.name, *c.value);
    } else {
      suite->remove(c.name);
    }
    EXPECT_EQ(suite->integer(c.name), c.integer);
    EXPECT_EQ(suite->string(c.name), c.string);
    EXPECT_EQ(suite->boolValue(c.name), c.boolValue);
    // data() and date() must answer only for a value stored with exactly that kind; the bytes
    // '4','2' are not read as a string or an integer.
    const bool isData = c.value && kindOf(*c.value) == DefaultsKind::Data;
    const bool isDate = c.value && kindOf(*c.value) == DefaultsKind::Date;
    EXPECT_EQ(suite->data(c.name).has_value(), isData);
    EXPECT_EQ(suite->date(c.name).has_value(), isDate);
  }
  // The loop checks only presence, so the stored contents are compared here.
  EXPECT_EQ(suite->data("data"), (Data{'4', '2'}));
  EXPECT_EQ(suite->date("date"), Date(1000));
}

// A new value replaces the kind as well. After Data is stored, string() gives none, which shows
// the old text is gone and that data is never rendered as a string.
TEST_F(DefaultsSuiteTest, OverwriteReplacesValueAndKind) {
  auto suite = openOrFail();
  suite->set("k", std::int64_t{1});
  suite->set("k", std::string("now text"));
  EXPECT_EQ(kindOf(*suite->object("k")), DefaultsKind::String);
  EXPECT_EQ(suite->string("k"), "now text");
  suite->set("k", Data{1, 2, 3});
  EXPECT_EQ(suite->data("k"), (Data{1, 2, 3}));
  EXPECT_EQ(suite->string("k"), std::nullopt);
}

TEST_F(DefaultsSuiteTest, AFailedWriteIsReportedAndKeepsThePreviousValue) {
  auto suite = openOrFail();
  EXPECT_TRUE(suite->set("k", std::int64_t{1}));
  // The capture starts before writes are refused, so the failure lines are caught.
  LogCapture log;
  test::refuseWrites("test.suite");
  EXPECT_FALSE(suite->set("k", std::int64_t{2}));
  EXPECT_FALSE(suite->set("new", std::string("x")));
  // Both failed writes left the file as it was: the old integer stays, and the new key was never
  // created.
  EXPECT_EQ(suite->integer("k"), 1);
  EXPECT_FALSE(suite->object("new").has_value());
  // Exactly one line is expected because the message names the key and the suite; the failed write
  // of "new" produces a line with a different key.
  EXPECT_EQ(log.countContaining("DefaultsSuite write failed for k in test.suite"), 1u);
}

TEST_F(DefaultsSuiteTest, WhatKeepsValuesFromBeingSavedIsToldToTheObserver) {
  std::vector<DefaultsSuite::Problem> told;
  DefaultsSuite::setProblemObserver([&](const DefaultsSuite::Problem& p) { told.push_back(p); });
  // The destructor clears the observer however the test ends, so the lambda, which holds a
  // reference to the local vector, is not called after that vector is gone.
  struct Reset {
    ~Reset() { DefaultsSuite::setProblemObserver(nullptr); }
  } reset;

  auto suite = openOrFail();
  EXPECT_TRUE(suite->set("k", std::int64_t{1}));
  // A write that succeeds tells the observer nothing.
  EXPECT_TRUE(told.empty());
  test::refuseWrites("test.suite");
  suite->set("k", std::int64_t{2});
  suite->remove("k");
  // Each refused change reports once: one report for the set and one for the remove.
  ASSERT_EQ(told.size(), 2u);
  for (const DefaultsSuite::Problem& p : told) {
    EXPECT_EQ(p.kind, DefaultsSuite::Problem::Kind::writeFailed);
    EXPECT_EQ(p.suiteName, "test.suite");
    // The folder reported is the suite's folder, the parent of its database file.
    EXPECT_EQ(p.folder, databasePath("test.suite").parent_path().string());
    // The reason carries SQLite's own error text for a read-only database.
    EXPECT_EQ(p.reason, "attempt to write a readonly database");
  }
}

TEST_F(DefaultsSuiteTest, RemoveDeletesOnlyThatKey) {
  auto suite = openOrFail();
  suite->set("keep", std::int64_t{1});
  suite->set("drop", std::int64_t{2});
  suite->remove("drop");
  suite->remove("never-there");  // a no-op
  EXPECT_FALSE(suite->object("drop").has_value());
  EXPECT_EQ(suite->integer("keep"), 1);
  // Dropping the only holder means the next open makes a new connection instead of handing back
  // this one.
  suite.reset();
  auto reopened = openOrFail();
  EXPECT_FALSE(reopened->object("drop").has_value());
  EXPECT_EQ(reopened->integer("keep"), 1);
}

// The keys include SQL fragments, parameter and wildcard characters, an empty key, Unicode forms
// that differ only by normalisation or case, a NUL in the middle and a 10,000-byte key. Each must
// get a row of its own, which requires keys to be stored byte for byte, with no quoting,
// normalising or case folding.
TEST_F(DefaultsSuiteTest, KeysAreTakenLiterally) {
  const std::string keys[] = {
      "a'; DROP TABLE defaults;--",
      "x\" OR 1=1 --",
      "?1",
      "%_*",
      "",
      "caf\u00e9",   // precomposed
      "cafe\u0301",  // decomposed: a different key
      "CAF\u00c9",   // case differs: a different key
      "\U0001F680 rocket",
      std::string("nul\0inside", 10),
      std::string(10000, 'k'),
  };
  auto suite = openOrFail();
  suite->set("sentinel", std::string("still here"));
  // Each key gets a different value, so if two keys landed on one row the later value would show
  // up under the wrong key.
  for (std::size_t i = 0; i < std::size(keys); ++i) suite->set(keys[i], std::int64_t(i + 100));
  suite.reset();

  auto reopened = openOrFail();
  EXPECT_EQ(reopened->string("sentinel"), "still here");
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reopened->integer(keys[i]), std::int64_t(i + 100));
  }
  EXPECT_FALSE(reopened->object("nul").has_value());  // the key was not cut at the NUL
  RawDb raw(databasePath("test.suite"));
  // 11 keys plus the sentinel give 12 rows; the sentinel still being there also shows that the
  // DROP TABLE text was never run as SQL.
  EXPECT_EQ(raw.text("SELECT count(*) FROM defaults"), std::to_string(std::size(keys) + 1));
}

// Names that are empty, contain a slash or a NUL, start with a dot, or are longer than 200 bytes
// are refused. A name of exactly 200 bytes, and names with dots inside, spaces or non-ASCII
// letters, open.
TEST_F(DefaultsSuiteTest, OpenRefusesBadNames) {
  struct Case {
    std::string name;
    bool opens;
  } cases[] = {
      {"", false},
      {"/", false},
      {"a/b", false},
      {"../escape", false},
      {".hidden", false},
      {".", false},
      {"..", false},
      {std::string("nul\0name", 8), false},
      {std::string(201, 'n'), false},
      {std::string(200, 'n'), true},
      {"group.app.nimbaro.shared", true},
      {"with space and \u00fcnicode", true},
  };
  for (const auto& c : cases) {
    // The name is shortened in the trace so the 200-byte cases stay readable.
    SCOPED_TRACE(c.name.substr(0, 20));
    EXPECT_EQ(DefaultsSuite::open(c.name) != nullptr, c.opens);
  }
  // Refused names never create anything outside their folder.
  EXPECT_FALSE(fs::exists(root_.path() / "escape"));
}

// Failure is checked at each level: a data home below a regular file, a data home that is a file,
// a suite folder that is a file, and a database path that is a folder. Each must give nullptr.
TEST_F(DefaultsSuiteTest, OpenFailsWhenFolderOrDatabaseCannotBeMade) {
  // XDG_DATA_HOME points into a regular file.
  const fs::path file = root_.path() / "a-file";
  std::ofstream(file) << "x";
  // This folder cannot be created because its parent is a regular file.
  setenv("XDG_DATA_HOME", (file / "sub").c_str(), 1);
  EXPECT_EQ(DefaultsSuite::open("s1"), nullptr);
  setenv("XDG_DATA_HOME", file.c_str(), 1);
  EXPECT_EQ(DefaultsSuite::open("s1"), nullptr);

  // The suite folder is a file.
  setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
  fs::create_directories(dataHome());
  std::ofstream(dataHome() / "taken") << "x";
  EXPECT_EQ(DefaultsSuite::open("taken"), nullptr);

  // The database path is a folder.
  fs::create_directories(databasePath("dir-db"));
  EXPECT_EQ(DefaultsSuite::open("dir-db"), nullptr);
}

// A suite's folder that another user made a link to a folder of theirs is not used: nothing
// is written there, and the reason is the problem's.
TEST_F(DefaultsSuiteTest, ASuiteFolderThatIsALinkIsNotUsed) {
  fs::create_directories(dataHome());
  const fs::path elsewhere = root_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // The suite's folder is a symlink to a folder outside the data home.
  fs::create_directory_symlink(elsewhere, dataHome() / "linked");
  EXPECT_EQ(DefaultsSuite::open("linked"), nullptr);
  // Refusing the link leaves its target untouched.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // One of this user's that others could enter is closed to them and used.
  fs::create_directories(dataHome() / "open-to-all");
  fs::permissions(dataHome() / "open-to-all", fs::perms(0777));
  EXPECT_NE(DefaultsSuite::open("open-to-all"), nullptr);
  // Instead of being refused, the folder open to everyone is narrowed to owner-only (0700) and
  // then used.
  EXPECT_EQ(fs::status(dataHome() / "open-to-all").permissions(), fs::perms::owner_all);
}

// The files of a suite's folder other than its live database.
std::vector<std::string> filesBeside(const fs::path& database) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(database.parent_path())) {
    const std::string name = entry.path().filename();
    // rfind with position 0 is a prefix test. The live database and its -wal and -shm companions
    // are dropped, so only the files moved aside remain.
    if (name.rfind("defaults.sqlite3", 0) == 0 && name != "defaults.sqlite3" &&
        name != "defaults.sqlite3-wal" && name != "defaults.sqlite3-shm") {
      out.push_back(name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Reads the whole file as raw bytes so binary contents compare exactly.
std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two kinds of damage are tested: a real database whose first bytes are zeroed, and a file of 4096
// 'g' bytes. For both, open must succeed with an empty suite, keep the old bytes unchanged in
// exactly one file named with a UTC timestamp (yyyy-mm-ddTHHMMSSZ), and log where that file went.
TEST_F(DefaultsSuiteTest, AnUnreadableDatabaseIsMovedAsideAndAnEmptyOneTakesItsPlace) {
  {
    auto suite = openOrFail("overwritten");
    suite->set("nb.settings.tabBarStyle", std::string("both"));
  }
  // The header overwritten, as a faulty disk or program leaves it.
  {
    std::fstream f(databasePath("overwritten"), std::ios::in | std::ios::out | std::ios::binary);
    // A SQLite file's header is its first 100 bytes, so zeroing them makes the file unreadable as
    // a database.
    f.write(std::string(100, '\0').data(), 100);
  }
  fs::create_directories(dataHome() / "garbage");
  std::ofstream(databasePath("garbage")) << std::string(4096, 'g');

  const std::regex asideName(R"(defaults\.sqlite3\.unreadable-\d{4}-\d\d-\d\dT\d{6}Z)");
  for (const char* name : {"overwritten", "garbage"}) {
    SCOPED_TRACE(name);
    // The bytes are read before open so the comparison can show that moving the file kept them
    // unchanged.
    const std::string before = contentsOf(databasePath(name));
    LogCapture capture;
    auto suite = DefaultsSuite::open(name);
    ASSERT_NE(suite, nullptr);
    EXPECT_FALSE(suite->object("nb.settings.tabBarStyle"));
    EXPECT_TRUE(suite->set("k", std::string("v")));
    EXPECT_EQ(suite->string("k"), "v");

    const std::vector<std::string> aside = filesBeside(databasePath(name));
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::regex_match(aside[0], asideName)) << aside[0];
    EXPECT_EQ(contentsOf(databasePath(name).parent_path() / aside[0]), before);
    const std::string moved = (databasePath(name).parent_path() / aside[0]).string();
    // The log line must give SQLite's reason and the full path of the file moved aside.
    EXPECT_EQ(
        capture.countContaining("could not be read (file is not a database): it was moved to " +
                                moved + ", and an empty suite takes its place"),
        1u);
  }

  // Unreadable again, also within the same second: each one gets a name of its own.
  for (int round = 0; round < 2; ++round) {
    fs::remove(databasePath("garbage"));
    // The companions are removed too, so only the damaged file is present when open runs.
    fs::remove(databasePath("garbage").string() + "-wal");
    fs::remove(databasePath("garbage").string() + "-shm");
    std::ofstream(databasePath("garbage")) << std::string(4096, 'h');
    ASSERT_NE(DefaultsSuite::open("garbage"), nullptr);
  }
  EXPECT_EQ(filesBeside(databasePath("garbage")).size(), 3u);
}

// A file kept aside is reported by whichever process opens the suite first after the move
// (the widget host may have moved it, and tells nobody), until someone marks it told.
TEST_F(DefaultsSuiteTest, AFileKeptAsideIsReportedUntilItIsMarkedTold) {
  std::vector<DefaultsSuite::Problem> seen;
  DefaultsSuite::setProblemObserver(
      [&seen](const DefaultsSuite::Problem& p) { seen.push_back(p); });
  {
    auto suite = openOrFail("kept");
    suite->set("k", std::string("v"));
  }
  // The name follows the aside pattern, so open treats it as a file that some other process set
  // aside.
  const fs::path aside = databasePath("kept").string() + ".unreadable-2026-12-17T020512Z";
  std::ofstream(aside) << std::string(4096, 'g');  // as another process left it
  // A companion with the same stem must not count as a second aside file: exactly one report is
  // expected.
  std::ofstream(aside.string() + "-wal") << "x";

  {
    auto suite = openOrFail("kept");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, DefaultsSuite::Problem::Kind::movedAside);
    EXPECT_EQ(seen[0].suiteName, "kept");
    EXPECT_EQ(seen[0].keptAside, aside.string());
    // The reason is empty when the file was not moved by this process.
    EXPECT_EQ(seen[0].reason, "") << "this process did not move it";
    EXPECT_EQ(suite->string("k"), "v");
    // Called twice to show that marking again changes nothing. The mark is stored in the suite
    // itself under keptAsideToldKey and holds the aside file's name without its folder.
    DefaultsSuite::markKeptAsideTold(seen[0]);
    DefaultsSuite::markKeptAsideTold(seen[0]);
    EXPECT_EQ(suite->string(std::string(DefaultsSuite::keptAsideToldKey)),
              aside.filename().string());
  }
  seen.clear();
  // The earlier suite has been released, so this open reads the file afresh, finds the mark
  // matching the aside file, and reports nothing.
  ASSERT_NE(DefaultsSuite::open("kept"), nullptr);
  EXPECT_TRUE(seen.empty()) << "told already";
  DefaultsSuite::setProblemObserver(nullptr);
}

// Neither the data home nor its parent exists beforehand; open must create both the data home and
// the suite folder with mode 0700.
TEST_F(DefaultsSuiteTest, CreatesPrivateFoldersUnderTheDataHome) {
  const fs::path nested = root_.path() / "fresh" / "share";
  setenv("XDG_DATA_HOME", nested.c_str(), 1);
  ASSERT_NE(DefaultsSuite::open("private.suite"), nullptr);
  for (const fs::path& p : {nested, nested / "private.suite"}) {
    SCOPED_TRACE(p);
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Only the permission bits are compared; the file-type bits are masked off.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_TRUE(fs::exists(nested / "private.suite" / "defaults.sqlite3"));
}

// An unset, empty or relative XDG_DATA_HOME falls back to $HOME/.local/share.
TEST_F(DefaultsSuiteTest, FallsBackToHomeWhenDataHomeIsUnsetOrRelative) {
  const fs::path home = root_.path() / "home";
  setenv("HOME", home.c_str(), 1);
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/share"}) {
    SCOPED_TRACE(xdg ? xdg : "(unset)");
    if (xdg) {
      setenv("XDG_DATA_HOME", xdg, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    auto suite = DefaultsSuite::open("home.suite");
    ASSERT_NE(suite, nullptr);
    // A value is written so the check below finds a real database file at the fallback path.
    suite->set("k", true);
    EXPECT_TRUE(fs::exists(home / ".local/share/home.suite/defaults.sqlite3"));
  }
  // The relative value is never used, so nothing is created relative to the working directory.
  EXPECT_FALSE(fs::exists("relative"));
}

// open hands out one shared object per resolved folder: a data home spelt with a trailing "//"
// gives back the same suite, while another data home gives a separate one.
TEST_F(DefaultsSuiteTest, OneProcessSharesAnOpenSuite) {
  auto a = openOrFail("shared");
  auto b = openOrFail("shared");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->name(), "shared");
  // The same folder spelt differently is the same suite.
  setenv("XDG_DATA_HOME", (dataHome().string() + "//").c_str(), 1);
  EXPECT_EQ(openOrFail("shared"), a);
  // Another data home means another file, even under the same name.
  setenv("XDG_DATA_HOME", (root_.path() / "other").c_str(), 1);
  auto c = openOrFail("shared");
  EXPECT_NE(a, c);
  // The two suites use different files, so a write through one is not visible through the other.
  a->set("k", std::int64_t{1});
  EXPECT_FALSE(c->object("k").has_value());
}

// Four threads each write 100 keys of their own through the one shared suite and read each back at
// once; 400 rows in the file show that no write was lost.
TEST_F(DefaultsSuiteTest, ThreadsSharingASuiteLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 100;
  auto suite = openOrFail();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto mine = DefaultsSuite::open("test.suite");  // the same shared connection
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
        mine->set(key, std::int64_t{i});
        EXPECT_EQ(mine->integer(key), i);
      }
    });
  }
  for (auto& th : threads) th.join();
  RawDb raw(databasePath("test.suite"));
  EXPECT_EQ(raw.text("SELECT count(*) FROM defaults"), std::to_string(kThreads * kKeys));
}

// Reads are not cached: a change made through another connection is seen on the very next read.
TEST_F(DefaultsSuiteTest, ReadsSeeWritesFromOtherConnectionsAtOnce) {
  auto suite = openOrFail();
  suite->set("k", std::int64_t{1});
  EXPECT_EQ(suite->integer("k"), 1);
  RawDb other(databasePath("test.suite"));
  // Only the value is changed; the row's kind is still Integer, so it reads back as 2.
  other.exec("UPDATE defaults SET value = 2 WHERE key = 'k'");
  EXPECT_EQ(suite->integer("k"), 2);
  other.exec("DELETE FROM defaults WHERE key = 'k'");
  EXPECT_FALSE(suite->object("k").has_value());
}

// Checks the file format: the journal is WAL, a date is stored as REAL seconds since 1970 with its
// fraction kept, and an integer as INTEGER.
TEST_F(DefaultsSuiteTest, FileKeepsKindsAndDatesAsSecondsInWalMode) {
  auto suite = openOrFail();
  suite->set("when", Date(1741100966.5));
  suite->set("count", std::int64_t{3});
  RawDb raw(databasePath("test.suite"));
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.text("SELECT typeof(value) FROM defaults WHERE key = 'when'"), "real");
  EXPECT_EQ(raw.text("SELECT value FROM defaults WHERE key = 'when'"), "1741100966.5");
  EXPECT_EQ(raw.text("SELECT typeof(value) FROM defaults WHERE key = 'count'"), "integer");
  // A date and a double of the same seconds are told apart by their kind, not their storage.
  suite->set("ratio", 1741100966.5);
  EXPECT_EQ(raw.text("SELECT typeof(value) FROM defaults WHERE key = 'ratio'"), "real");
  // The date and the double have the same stored value, so only the kind column tells them apart.
  EXPECT_NE(raw.text("SELECT kind FROM defaults WHERE key = 'when'"),
            raw.text("SELECT kind FROM defaults WHERE key = 'ratio'"));
  EXPECT_EQ(kindOf(*suite->object("ratio")), DefaultsKind::Double);
  EXPECT_EQ(kindOf(*suite->object("when")), DefaultsKind::Date);
}

// A kind number the code does not know reads as absent, and integer() gives 0; a later set
// replaces the row.
TEST_F(DefaultsSuiteTest, UnknownStoredKindReadsAsAbsent) {
  auto suite = openOrFail();
  RawDb raw(databasePath("test.suite"));
  raw.exec("INSERT INTO defaults (key, kind, value) VALUES ('future', 99, 'x')");
  EXPECT_FALSE(suite->object("future").has_value());
  EXPECT_EQ(suite->integer("future"), 0);
  suite->set("future", std::int64_t{5});  // writing over it works
  EXPECT_EQ(suite->integer("future"), 5);
}

// The standard suite is named by the bundle identifier, and appGroupOrStandard by the app-group
// identifier when it can be opened; that suite's file is created on open.
TEST_F(DefaultsSuiteTest, StandardAndAppGroupSuitesAreNamedByTheBundle) {
  auto standard = DefaultsSuite::standard();
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->name(), Bundle::main().bundleIdentifier());
  auto group = DefaultsSuite::appGroupOrStandard();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->name(), Bundle::main().appGroupIdentifier());
  EXPECT_TRUE(fs::exists(databasePath(Bundle::main().appGroupIdentifier())));
}

// The data home is a regular file, so no suite folder can be made. appGroupOrStandard falls back
// to the standard suite, and that suite is kept in memory under the bundle identifier.
TEST_F(DefaultsSuiteTest, StandardSurvivesAnUnwritableDataHome) {
  const fs::path file = root_.path() / "not-a-folder";
  std::ofstream(file) << "x";
  setenv("XDG_DATA_HOME", file.c_str(), 1);
  LogCapture capture;
  std::vector<DefaultsSuite::Problem> told;
  DefaultsSuite::setProblemObserver([&](const DefaultsSuite::Problem& p) { told.push_back(p); });
  struct Reset {
    ~Reset() { DefaultsSuite::setProblemObserver(nullptr); }
  } reset;

  auto group = DefaultsSuite::appGroupOrStandard();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->name(), Bundle::main().bundleIdentifier());
  group->set("k", std::string("v"));
  // The same in-memory suite is handed out again, so values stay for the process.
  EXPECT_EQ(DefaultsSuite::standard()->string("k"), "v");
  // The memory-only notice is logged once, however many opens end up at the fallback.
  EXPECT_EQ(capture.countContaining("settings are kept in memory only"), 1u);
  // ...and whoever tells the user hears of it once, with the reason.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, DefaultsSuite::Problem::Kind::keptInMemory);
  EXPECT_EQ(told[0].suiteName, Bundle::main().bundleIdentifier());
  // The folder reported is the standard suite's folder, not the app group's.
  EXPECT_EQ(told[0].folder, (file / Bundle::main().bundleIdentifier()).string());
  // The reason is the failing path followed by the system's message for ENOTDIR.
  EXPECT_EQ(told[0].reason, file.string() + ": Not a directory");
}

}  // namespace
}  // namespace nb
