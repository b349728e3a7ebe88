#pragma once

#include <string>

#include "platform/foundation/Date.hpp"

namespace nb {

// "2 min. ago", "in 3 hr.": how far a date lies from another, in the largest whole unit
// (seconds up to years), in one locale (the current one by default).
class RelativeDateTimeFormatter {
 public:
  enum class UnitsStyle { full, abbreviated };

  explicit RelativeDateTimeFormatter(UnitsStyle style = UnitsStyle::full, std::string locale = "");

  std::string localizedString(Date date, Date relativeTo) const;

 private:
  UnitsStyle style_;
  std::string locale_;
};

}  // namespace nb
