#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nb {

// The journal's priorities as they are meant: Info for what happens, Notice for an expected
// condition worth knowing (no push service on this desktop), Error for a failure.
enum class LogLevel { Info, Notice, Error };

struct LogRecord {
  LogLevel level;
  std::string subsystem;
  std::string category;
  std::string message;
};

// A logger of one subsystem and category. Formats are printf-style and checked as such by the
// compiler (a wrong argument fails the build), so call sites write plain conversions; the
// platform's privacy markers ("%{public}s", "%{private}d"), which the compiler does not know,
// are still accepted at run time and written as the plain conversion.
// Lines go to the systemd journal when it is reachable, all under one identifier (the
// program's name, `journalctl -t nimbaro`), the subsystem and category as fields of their own;
// to stderr as well when stderr is a terminal, or when there is no journal; and to every
// LogCapture alive in the process.
class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void notice(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void log(LogLevel level, const std::string& message) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  std::string subsystem_;
  std::string category_;
};

// A plain log line without subsystem or category (journal/stderr and captures).
void logPlainLine(const std::string& line);

// Collects every record logged while it lives (tests). Thread-safe.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  // Records whose message equals `message` exactly.
  std::size_t count(const std::string& message) const;
  // Records whose message contains `part`.
  std::size_t countContaining(const std::string& part) const;
  void clear();

  void append(const LogRecord& r);

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

}  // namespace nb
