#pragma once

#include <string>

#include "platform/foundation/Date.hpp"

namespace nb {

// Writes dates with a fixed pattern ("MMM d, h:mm a") in one locale and time zone (by default
// the user's current ones).
class DateFormatter {
 public:
  explicit DateFormatter(std::string pattern, std::string locale = "", std::string timeZone = "");

  // Empty when the pattern or the date cannot be formatted.
  std::string string(Date date) const;

 private:
  std::string pattern_;
  std::string locale_;
  std::string timeZone_;
};

}  // namespace nb
