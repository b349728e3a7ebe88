/*
 * Implements the UTF-8 text helpers over ICU. One decode loop (U8_NEXT, or U8_PREV for trimming
 * the end) drives the trimming, validation, control-character and quoting passes. Grapheme work
 * goes through ICU's character break iterator, and case work through an ICU case-map call that
 * retries when its buffer is too small. Ill-formed sequences come out of the decode loop as
 * negative code points, and each pass decides what to do with them. Lengths pass through
 * checkedLength first because ICU indexes with 32-bit signed offsets; longer input throws
 * std::length_error.
 */
#include "platform/foundation/Text.hpp"

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace nb::text {

namespace {

int32_t checkedLength(std::string_view s) {
  if (s.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw std::length_error("text longer than 2 GiB");
  }
  return static_cast<int32_t>(s.size());
}

// Turns an ICU error code into a std::runtime_error naming the failed call; warnings pass.
void throwIfFailed(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// Trims code points matching `isTrimmed` from both ends. Ill-formed sequences (c < 0) are
// never trimmed.
// The length in bytes of the leading code points matching `isTrimmed`.
template <class Pred>
int32_t leadingLength(std::string_view s, Pred isTrimmed) {
  const int32_t length = checkedLength(s);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // Stops at the first code point that does not match or is ill-formed, so start counts only
    // whole matching code points, e.g. 2 for "  a".
    if (c < 0 || !isTrimmed(c)) break;
    start = next;
  }
  return start;
}

template <class Pred>
std::string trimming(std::string_view s, Pred isTrimmed) {
  const int32_t length = checkedLength(s);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  // The backward scan uses start as its lower bound, so it never re-reads the leading part; for
  // all-white-space input start equals length and the result is empty.
  const int32_t start = leadingLength(s, isTrimmed);
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !isTrimmed(c)) break;
    end = previous;
  }
  return std::string(
      s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

struct BreakIteratorCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
struct UTextCloser {
  void operator()(UText* t) const { utext_close(t); }
};
struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Calls visit(boundary) for each grapheme boundary after the start (byte offsets into s)
// until visit returns false or the text ends.
template <class Visit>
void forEachGraphemeEnd(std::string_view s, Visit visit) {
  // Empty text has no boundary after its start, so visit is never called.
  if (s.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, UTextCloser> ut(
      utext_openUTF8(nullptr, s.data(), checkedLength(s), &status));
  throwIfFailed(status, "utext_openUTF8");
  // The character rules do not depend on a locale; one iterator per thread saves building
  // it again for every call.
  thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
    UErrorCode openStatus = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> bi(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &openStatus));
    throwIfFailed(openStatus, "ubrk_open");
    return bi;
  }();
  // Rebinding to this call's UText resets the iterator for this text; ubrk_first then places it at
  // offset 0, so the first ubrk_next gives the end of the first grapheme.
  ubrk_setUText(iterator.get(), ut.get(), &status);
  throwIfFailed(status, "ubrk_setUText");
  ubrk_first(iterator.get());
  // Example: "e" plus a combining acute (3 bytes in all) then "x" gives boundaries 3 and 4, so
  // graphemeCount says 2.
  for (int32_t b = ubrk_next(iterator.get()); b != UBRK_DONE; b = ubrk_next(iterator.get())) {
    if (!visit(static_cast<std::size_t>(b))) break;
  }
}

using CaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t,
                                 UErrorCode*);

std::string caseMapped(std::string_view s, CaseFunction map) {
  if (s.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // The root locale (""): the same mapping everywhere, whatever the user's language
  // (a Turkish default locale must not turn "i" into a dotted capital I). Options 0: the
  // default folding (U_FOLD_CASE_DEFAULT), which keeps "I" and "i" together.
  std::unique_ptr<UCaseMap, CaseMapCloser> caseMap(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  throwIfFailed(status, "ucasemap_open");
  const int32_t length = checkedLength(s);
  // A first guess of the input length plus 16 bytes covers most mappings. A mapping that grows
  // more ("ß" to "SS" many times) reports U_BUFFER_OVERFLOW_ERROR with the exact size needed, and
  // the second call writes into a buffer of that size.
  std::string out(s.size() + 16, '\0');
  int32_t needed =
      map(caseMap.get(), out.data(), static_cast<int32_t>(out.size()), s.data(), length, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(needed), '\0');
    needed = map(caseMap.get(), out.data(), needed, s.data(), length, &status);
  }
  // Output that exactly fills the buffer leaves no room for a terminating NUL, which ICU reports
  // as a warning; it does no harm here because the string's length comes from needed.
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  throwIfFailed(status, "case mapping");
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

}  // namespace

std::string trimmingWhitespaceAndNewlines(std::string_view s) {
  return trimming(s, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::size_t leadingWhitespaceAndNewlinesLength(std::string_view s) {
  return static_cast<std::size_t>(
      leadingLength(s, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; }));
}

std::string trimmingSpacesAndTabs(std::string_view s) {
  return trimming(s, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::size_t graphemeCount(std::string_view s) {
  std::size_t count = 0;
  forEachGraphemeEnd(s, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string prefixGraphemes(std::string_view s, std::size_t n) {
  if (n == 0) return {};
  std::size_t end = 0;
  std::size_t taken = 0;
  forEachGraphemeEnd(s, [&](std::size_t boundary) {
    end = boundary;
    // Stops once n graphemes are taken; with fewer than n in s, end is the last boundary and the
    // whole text comes back. Example: "abc" with n = 2 gives boundaries 1 and 2, so "ab".
    return ++taken < n;
  });
  return std::string(s.substr(0, end));
}

std::string uppercased(std::string_view s) {
  return caseMapped(s, &ucasemap_utf8ToUpper);
}

std::string lowercased(std::string_view s) {
  return caseMapped(s, &ucasemap_utf8ToLower);
}

std::string folded(std::string_view s) {
  return caseMapped(s, &ucasemap_utf8FoldCase);
}

std::string foldedForSearch(std::string_view s) {
  const std::string f = folded(s);
  static constexpr std::string_view dotAbove = "\xCC\x87";
  std::string out;
  out.reserve(f.size());
  for (std::size_t i = 0; i < f.size();) {
    // A UTF-8 continuation byte is never an ASCII letter: out.back() is the letter itself.
    const bool soft = !out.empty() && (out.back() == 'i' || out.back() == 'j');
    // The check looks at what was already written, so each dot above directly after an i or j is
    // dropped, a repeated one included, while a dot after any other letter stays.
    if (soft && f.compare(i, dotAbove.size(), dotAbove) == 0) {
      i += dotAbove.size();
      continue;
    }
    out.push_back(f[i++]);
  }
  return out;
}

bool isValidUTF8(std::string_view s) {
  const int32_t length = checkedLength(s);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT yields a negative code point for an ill-formed sequence and still advances past it.
    if (c < 0) return false;
  }
  return true;
}

std::string replacingIllFormedUTF8(std::string_view s) {
  // Well-formed input is copied unchanged, without the rebuilding loop.
  if (isValidUTF8(s)) return std::string(s);
  const int32_t length = checkedLength(s);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  std::string out;
  out.reserve(s.size() + 8);
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Each sequence U8_NEXT rejects becomes one replacement character, however many bytes it
      // spanned.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

std::string replacingAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // Matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix);
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix);
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

std::string replacingControlCharacters(std::string_view s) {
  const int32_t length = checkedLength(s);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  std::string out;
  out.reserve(s.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // Only C0 controls, DEL and C1 controls match; ill-formed sequences (c < 0) fall through and
    // keep their bytes.
    if (c >= 0 && (c < 0x20 || (c >= 0x7F && c <= 0x9F))) {
      // Example: "a\r\nb" becomes "a  b" with two spaces, one per control character.
      if (c >= 0x09 && c <= 0x0D) out += ' ';
      continue;
    }
    out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string quotedForMessage(std::string_view s, std::size_t maximumBytes) {
  const int32_t length = checkedLength(s);
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  std::string out = "\"";
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    std::string piece;
    if (c < 0x20 || c == 0x7F) {  // also an ill-formed sequence (c < 0)
      for (int32_t b = start; b < i; ++b) {
        char hex[5];
        // Each byte becomes four characters, so a line feed reads \x0A.
        std::snprintf(hex, sizeof hex, "\\x%02X", bytes[b]);
        piece += hex;
      }
    } else if (c == '"' || c == '\\') {
      piece = std::string("\\") + static_cast<char>(c);
    } else {
      piece.assign(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    // The budget counts the opening quote and every piece written so far. The first piece that
    // would pass it is dropped whole, together with all after it, and the ellipsis and closing
    // quote are added beyond the limit.
    if (out.size() + piece.size() > maximumBytes) {
      out += "\u2026";
      break;
    }
    out += piece;
  }
  return out + "\"";
}

}  // namespace nb::text
