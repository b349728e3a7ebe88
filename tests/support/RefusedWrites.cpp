/*
 * Opens the suite's defaults.sqlite3 under XDG_DATA_HOME on a separate connection and installs
 * three triggers on the defaults table, one per kind of write, each raising an abort.
 */
#include "support/RefusedWrites.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace nb::test {

void refuseWrites(const std::string& suiteName) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A failed ASSERT returns only from this function, so the caller has to check for a fatal
  // failure itself.
  ASSERT_NE(dataHome, nullptr) << "the test main sets XDG_DATA_HOME";
  const std::filesystem::path file =
      std::filesystem::path(dataHome) / suiteName / "defaults.sqlite3";
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  const int rc =
      sqlite3_exec(db,
                   "CREATE TRIGGER nb_test_refuse_insert BEFORE INSERT ON defaults "
                   "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;"
                   "CREATE TRIGGER nb_test_refuse_update BEFORE UPDATE ON defaults "
                   "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;"
                   "CREATE TRIGGER nb_test_refuse_delete BEFORE DELETE ON defaults "
                   "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;",
                   nullptr, nullptr, &error);
  // The message is copied before sqlite3_free, and the connection is closed before the assertion
  // can return. A second call for the same suite fails here, because the triggers already exist.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

}  // namespace nb::test
