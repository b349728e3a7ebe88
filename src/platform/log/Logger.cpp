#include "platform/log/Logger.hpp"

#include <sys/stat.h>
#include <systemd/sd-journal.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/log/LogFormat.hpp"

namespace nb {

namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

// Every LogCapture alive in the process. A capture unregisters under the same lock before it
// goes away, so delivery never touches a destroyed capture.
struct CaptureRegistry {
  std::mutex mutex;
  std::vector<LogCapture*> captures;
};

CaptureRegistry& registry() {
  static CaptureRegistry r;
  return r;
}

bool journalReachable() {
  static const bool reachable = [] {
    struct stat st {};
    return ::stat(kJournalSocket, &st) == 0 && S_ISSOCK(st.st_mode);
  }();
  return reachable;
}

bool stderrQuiet() {
  const char* q = std::getenv("NB_LOG_QUIET");
  return q != nullptr && std::strcmp(q, "1") == 0;
}

const char* levelText(LogLevel level) {
  return level == LogLevel::Error ? "error" : "info";
}
int journalPriority(LogLevel level) {
  return level == LogLevel::Error ? 3 : 6;
}

// One write per line, so lines from several threads do not interleave.
void writeStderrLine(const std::string& line) {
  if (stderrQuiet()) return;
  std::string out = line;
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void deliverToCaptures(const LogRecord& record) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (LogCapture* c : r.captures) c->append(record);
}

void emit(const LogRecord& record) {
  if (journalReachable()) {
    if (record.subsystem.empty() && record.category.empty()) {
      sd_journal_send("MESSAGE=%s", record.message.c_str(), "PRIORITY=%d",
                      journalPriority(record.level), nullptr);
    } else {
      sd_journal_send("MESSAGE=%s", record.message.c_str(), "PRIORITY=%d",
                      journalPriority(record.level), "SYSLOG_IDENTIFIER=%s",
                      record.subsystem.c_str(), "NB_SUBSYSTEM=%s", record.subsystem.c_str(),
                      "NB_CATEGORY=%s", record.category.c_str(), nullptr);
    }
  } else if (record.subsystem.empty() && record.category.empty()) {
    writeStderrLine(record.message);
  } else {
    writeStderrLine(record.subsystem + " [" + record.category + "] " + levelText(record.level) +
                    ": " + record.message);
  }
  deliverToCaptures(record);
}

std::string formatV(const char* format, va_list args) {
  const std::string plain = plainPrintfFormat(format != nullptr ? format : "");
  char stackBuf[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(stackBuf, sizeof stackBuf, plain.c_str(), copy);
  va_end(copy);
  if (n < 0) return plain;  // an encoding error: keep the format text rather than nothing
  if (static_cast<std::size_t>(n) < sizeof stackBuf) return std::string(stackBuf, n);
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), plain.c_str(), args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::info(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  std::string message = formatV(format, args);
  va_end(args);
  log(LogLevel::Info, message);
}

void Logger::error(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  std::string message = formatV(format, args);
  va_end(args);
  log(LogLevel::Error, message);
}

void Logger::log(LogLevel level, const std::string& message) const {
  emit(LogRecord{level, subsystem_, category_, message});
}

void logPlainLine(const std::string& line) {
  emit(LogRecord{LogLevel::Info, "", "", line});
}

LogCapture::LogCapture() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.captures.push_back(this);
}

LogCapture::~LogCapture() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.captures.erase(std::remove(r.captures.begin(), r.captures.end(), this), r.captures.end());
}

std::vector<LogRecord> LogCapture::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::size_t LogCapture::count(const std::string& message) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      records_.begin(), records_.end(), [&](const LogRecord& r) { return r.message == message; }));
}

std::size_t LogCapture::countContaining(const std::string& part) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(records_.begin(), records_.end(),
                    [&](const LogRecord& r) { return r.message.find(part) != std::string::npos; }));
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

void LogCapture::append(const LogRecord& r) {
  std::lock_guard lock(mutex_);
  records_.push_back(r);
}

}  // namespace nb
