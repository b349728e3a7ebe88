/*
 * Converts logging format strings into plain printf formats, shapes a record for the journal and
 * for stderr, and picks where records go. plainPrintfFormat scans the format once, copying text
 * and rebuilding each conversion from its parts; the other functions are plain mappings of a
 * record or of flags.
 */
#include "platform/log/LogFormat.hpp"

#include <cctype>
#include <cstring>

namespace nb {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Conversion letters vsnprintf handles without touching memory other than its arguments.
bool isSafeConversion(char c) {
  // The '\0' test is needed because strchr also finds the terminator; the flag and length loops
  // keep the same guard.
  return c != '\0' && std::strchr("diouxXeEfFgGaAcspm", c);
}

}  // namespace

std::string plainPrintfFormat(std::string_view format) {
  std::string out;
  out.reserve(format.size());
  std::size_t i = 0;
  const std::size_t n = format.size();
  while (i < n) {
    const char c = format[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    // "%%" passes through as one unit, so its second '%' is not read as a conversion.
    if (i + 1 < n && format[i + 1] == '%') {
      out += "%%";
      i += 2;
      continue;
    }

    // A conversion: % [n$] [{markers}] [flags] [width] [.precision] [length] letter
    std::size_t j = i + 1;
    std::string spec = "%";
    {
      std::size_t k = j;
      while (k < n && isDigit(format[k])) ++k;
      // Digits count as a position only when followed by '$'; otherwise they are the width, read
      // again below.
      if (k > j && k < n && format[k] == '$') {
        spec.append(format.substr(j, k + 1 - j));
        j = k + 1;
      }
    }
    if (j < n && format[j] == '{') {
      const std::size_t close = format.find('}', j);
      // Example: "%{public" gives "%%", and scanning resumes at '{', copied as text, for
      // "%%{public".
      if (close == std::string_view::npos) {
        // An unterminated marker: print it as text.
        out += "%%";
        i += 1;
        continue;
      }
      // Example: "%{private}ld" becomes "%ld".
      j = close + 1;  // markers only say how the platform redacts; drop them
    }
    while (j < n && std::strchr("-+ #0'", format[j]) && format[j] != '\0')
      spec.push_back(format[j++]);
    // A '*' width or precision keeps its positional digits, as in "*2$".
    auto copyNumberOrStar = [&] {
      if (j < n && format[j] == '*') {
        spec.push_back(format[j++]);
        while (j < n && (isDigit(format[j]) || format[j] == '$')) spec.push_back(format[j++]);
      } else {
        while (j < n && isDigit(format[j])) spec.push_back(format[j++]);
      }
    };
    copyNumberOrStar();
    if (j < n && format[j] == '.') {
      spec.push_back(format[j++]);
      copyNumberOrStar();
    }
    // Kept apart from spec because the '@' branch drops it.
    std::string length;
    while (j < n && std::strchr("hlLqjzt", format[j]) && format[j] != '\0')
      length.push_back(format[j++]);

    // A format ending in '%' or inside a spec has letter '\0' and takes the last branch.
    const char letter = j < n ? format[j] : '\0';
    if (letter == '@') {
      // Example: "%{public}@" and "%l@" both become "%s".
      out += spec + "s";  // an object argument is passed as its C string
      i = j + 1;
    } else if (isSafeConversion(letter)) {
      out += spec + length + letter;
      i = j + 1;
    } else {
      // Unknown, missing or unsafe conversion: the '%' becomes text, the rest is copied as is.
      out += "%%";
      i += 1;
    }
  }
  return out;
}

int journalPriority(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return 3;
    case LogLevel::Notice:
      return 5;
    case LogLevel::Info:
      break;
  }
  // Info, and any value outside the enumerators, gets 6.
  return 6;
}

std::vector<std::string> journalFields(const LogRecord& record, const std::string& identifier) {
  std::vector<std::string> fields = {"MESSAGE=" + record.message,
                                     "PRIORITY=" + std::to_string(journalPriority(record.level)),
                                     "SYSLOG_IDENTIFIER=" + identifier};
  if (!record.subsystem.empty()) fields.push_back("NB_SUBSYSTEM=" + record.subsystem);
  if (!record.category.empty()) fields.push_back("NB_CATEGORY=" + record.category);
  return fields;
}

std::string stderrLine(const LogRecord& record) {
  // With only a category, the empty subsystem gives " [net] info: hi" for category "net" and
  // message "hi".
  if (record.subsystem.empty() && record.category.empty()) return record.message;
  const char* level = record.level == LogLevel::Error    ? "error"
                      : record.level == LogLevel::Notice ? "notice"
                                                         : "info";
  return record.subsystem + " [" + record.category + "] " + level + ": " + record.message;
}

LogDestinations logDestinations(bool journalReachable, bool stderrIsTerminal, bool quiet) {
  // Traced: journal reachable and stderr no terminal gives journal only; journal unreachable and
  // quiet gives neither.
  return LogDestinations{journalReachable, !quiet && (!journalReachable || stderrIsTerminal)};
}

}  // namespace nb
