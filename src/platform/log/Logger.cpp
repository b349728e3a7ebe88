/*
 * Formats and emits log records from Logger instances: each call builds its message through
 * LogFormat's printf conversion, then emit sends the record to the journal, stderr, or both, and
 * hands it to every live LogCapture. Captures register in a process-wide registry guarded by a
 * mutex that delivery holds while appending.
 */
#include "platform/log/Logger.hpp"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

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
  // Checked once per process: a journal socket that appears or vanishes later does not change the
  // result.
  static const bool reachable = [] {
    struct stat st {};
    return ::stat(kJournalSocket, &st) == 0 && S_ISSOCK(st.st_mode);
  }();
  return reachable;
}

bool stderrQuiet() {
  // Read on every emit; only the exact value "1" silences stderr.
  const char* q = std::getenv("NB_LOG_QUIET");
  return q != nullptr && std::strcmp(q, "1") == 0;
}

// One write per line, so lines from several threads do not interleave.
void writeStderrLine(const std::string& line) {
  std::string out = line;
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void deliverToCaptures(const LogRecord& record) {
  auto& r = registry();
  // The registry lock is held while append takes each capture's own lock, so the registry lock
  // always comes first.
  std::lock_guard lock(r.mutex);
  for (LogCapture* c : r.captures) c->append(record);
}

void sendToJournal(const LogRecord& record) {
  // The program's own name: every line of one program under one identifier.
  const std::vector<std::string> fields = journalFields(record, program_invocation_short_name);
  std::vector<iovec> parts;
  parts.reserve(fields.size());
  for (const std::string& f : fields) {
    // The iovecs point into `fields`, which outlives the send; the const_cast only fits iovec's
    // non-const pointer.
    parts.push_back(iovec{const_cast<char*>(f.data()), f.size()});
  }
  sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
}

void emit(const LogRecord& record) {
  // Checked once per process.
  static const bool terminal = ::isatty(STDERR_FILENO) == 1;
  const LogDestinations to = logDestinations(journalReachable(), terminal, stderrQuiet());
  if (to.journal) sendToJournal(record);
  if (to.standardError) writeStderrLine(stderrLine(record));
  // Captures get every record, even when neither the journal nor stderr does.
  deliverToCaptures(record);
}

std::string formatV(const char* format, va_list args) {
  // A null format is treated as empty.
  const std::string plain = plainPrintfFormat(format != nullptr ? format : "");
  char stackBuf[512];
  va_list copy;
  // The first vsnprintf consumes the copy, leaving `args` for the second.
  va_copy(copy, args);
  const int n = std::vsnprintf(stackBuf, sizeof stackBuf, plain.c_str(), copy);
  va_end(copy);
  if (n < 0) return plain;  // an encoding error: keep the format text rather than nothing
  // n excludes the terminator. Example: a 600-character message gives n = 600, too long for 512,
  // so a 601-byte string is filled and trimmed to 600.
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
  // info, notice and error differ only in the level passed here.
  log(LogLevel::Info, message);
}

void Logger::notice(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  std::string message = formatV(format, args);
  va_end(args);
  log(LogLevel::Notice, message);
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
  // Empty subsystem and category make stderrLine print the line alone and journalFields omit the
  // NB fields.
  emit(LogRecord{LogLevel::Info, "", "", line});
}

// Registered under the registry lock; from then on it receives every emitted record.
LogCapture::LogCapture() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.captures.push_back(this);
}

LogCapture::~LogCapture() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Once this returns, no delivery can reach the capture.
  r.captures.erase(std::remove(r.captures.begin(), r.captures.end(), this), r.captures.end());
}

std::vector<LogRecord> LogCapture::records() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers can read it while logging goes on.
  return records_;
}

// Counts exact matches of the whole message; countContaining matches any substring.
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
