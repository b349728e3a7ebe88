#pragma once

#include <string>

#include "platform/log/Logger.hpp"

namespace nb {

// The application's loggers, one per feature category, all under the bundle identifier as the
// logging subsystem. Each is made once, on first use (safe from any thread), and kept for the
// life of the process. Formats are plain printf, checked by the compiler (see Logger).
class Log {
 public:
  Log() = delete;

  static const Logger& app();
  static const Logger& menuBar();
  static const Logger& askNB();
  static const Logger& settings();
  static const Logger& push();
  static const Logger& spotlight();

  // A logger for the bundle identifier and `category`.
  static Logger make(const std::string& category);
};

}  // namespace nb
