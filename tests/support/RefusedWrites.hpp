#pragma once

#include <string>

namespace nb::test {

// Makes every later write to the defaults suite of that name fail, as a full disk or a
// read-only file would (a read-only folder does not stop a test that runs as root): another
// connection to the suite's database adds triggers that abort each insert, update and delete.
// Reads still work. The suite must have been opened under the current XDG_DATA_HOME.
void refuseWrites(const std::string& suiteName);

}  // namespace nb::test
