#pragma once

#include <optional>

#include "platform/updater/UpdateItem.hpp"

namespace nb {

// What a check found: the newest release when it is newer than the running version.
struct UpdateCheckResult {
  std::optional<UpdateItem> update;
  bool updateAvailable() const { return update.has_value(); }
};

}  // namespace nb
