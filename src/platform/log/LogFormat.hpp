#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log/Logger.hpp"

namespace nb {

// Turns a format with the platform's privacy markers into a plain printf format:
// "%{public}s" → "%s", "%{private}ld" → "%ld", and the object conversion "%@" (with or
// without a marker) → "%s", its argument being a C string here. A conversion that printf
// cannot take safely — an unknown or missing conversion letter, or "%n" — is written out
// literally ("%%"), so a mistaken format prints text instead of reading a stray argument.
std::string plainPrintfFormat(std::string_view format);

// The journal's priority of a level (syslog numbering): Error 3, Notice 5, Info 6.
int journalPriority(LogLevel level);
// The journal fields of a record: MESSAGE, PRIORITY, SYSLOG_IDENTIFIER (`identifier`, the same
// for every line of a program), and NB_SUBSYSTEM / NB_CATEGORY when the record has them.
std::vector<std::string> journalFields(const LogRecord& record, const std::string& identifier);
// The line stderr gets: "<subsystem> [<category>] <level>: <message>", or the message alone
// for a plain line.
std::string stderrLine(const LogRecord& record);

// Where the lines go: to the journal when it is reachable; to stderr when there is no journal
// or stderr is a terminal (a user who started the program from one reads them there), unless
// NB_LOG_QUIET is set.
struct LogDestinations {
  bool journal = false;
  bool standardError = false;
  bool operator==(const LogDestinations&) const = default;
};
LogDestinations logDestinations(bool journalReachable, bool stderrIsTerminal, bool quiet);

}  // namespace nb
