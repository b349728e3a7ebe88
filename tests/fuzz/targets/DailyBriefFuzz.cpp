// The daily-brief record, read from the shared suite the way the widget reads it, either gives
// a brief or none. A brief is read only from bytes that are exactly one JSON document (nothing
// after it, not even behind a NUL byte), and what is read is stored again and read back as the
// same brief.
#include <string>

#include "FuzzTarget.hpp"
#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "NimbaroWidgets/DailyBrief.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/foundation/DefaultsSuite.hpp"

namespace {

using nb::AppGroupContainer;
using nb::DailyBrief;

std::optional<DailyBrief> storedBrief(std::string_view bytes) {
  nb::DefaultsSuite& suite = nb::fuzz::scratchSuite();
  suite.set(DailyBrief::kKey, nb::dataFromString(bytes));
  return AppGroupContainer::read<DailyBrief>(DailyBrief::kKey, suite);
}

}  // namespace

NB_FUZZ_TARGET(daily_brief) {
  const std::optional<DailyBrief> brief = storedBrief(input);
  if (!brief) return;
  const std::string shown = nb::fuzz::escaped(input);
  NB_FUZZ_EXPECT(input.find('\0') == std::string_view::npos, "read a NUL byte: " + shown);
  NB_FUZZ_EXPECT(!storedBrief(std::string(input) + std::string("\0\xff", 2)),
                 "read bytes after the document: " + shown);

  nb::DefaultsSuite& suite = nb::fuzz::scratchSuite();
  suite.remove(DailyBrief::kKey);
  AppGroupContainer::write(*brief, DailyBrief::kKey, suite);
  const std::optional<DailyBrief> back =
      AppGroupContainer::read<DailyBrief>(DailyBrief::kKey, suite);
  NB_FUZZ_EXPECT(back.has_value(), "a brief that was read cannot be stored: " + shown);
  NB_FUZZ_EXPECT(*back == *brief, "stored and read back differently: " + shown);
}
