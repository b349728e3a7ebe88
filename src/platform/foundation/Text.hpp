#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text is UTF-8. Ill-formed input never fails: each ill-formed sequence counts as one
// character that is neither white space nor changed by case mapping, and its bytes are kept
// as they are in every result.
namespace nb::text {

// Removes Unicode white space and line breaks (ICU's White_Space property) at both ends.
std::string trimmingWhitespaceAndNewlines(std::string_view s);
// How many bytes of white space and line breaks trimmingWhitespaceAndNewlines removes at the
// start of s.
std::size_t leadingWhitespaceAndNewlinesLength(std::string_view s);
// Removes spaces and tabs only (not line breaks) at both ends: U+0020, U+0009 and the other
// Unicode space separators (Zs).
std::string trimmingSpacesAndTabs(std::string_view s);
// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view s);
// The first n user-perceived characters.
std::string prefixGraphemes(std::string_view s, std::size_t n);
// Full, locale-independent case mapping ("ß" becomes "SS").
std::string uppercased(std::string_view s);
std::string lowercased(std::string_view s);
// Full Unicode case folding (the default mapping, the same in every locale), for comparing
// texts regardless of case: "Straße" and "STRASSE" both fold to "strasse", "ΟΔΟΣ" (final
// sigma) and "οδοσ" to "οδοσ". Not for display.
std::string folded(std::string_view s);
// What searches compare: the full folding, less the combining dot above (U+0307) that it
// leaves after an "i" or "j" for the dotted capital I ("İ" folds to "i" and that dot): the
// letter is dotted already, so "MİCROSOFT", "MICROSOFT" and "microsoft" all meet. The same in
// every locale. Not for display.
std::string foldedForSearch(std::string_view s);
// True when s is well-formed UTF-8.
bool isValidUTF8(std::string_view s);
// s with every ill-formed sequence (each maximal ill-formed part, as counted above) replaced
// by U+FFFD REPLACEMENT CHARACTER: always well-formed UTF-8, and s itself when it already is.
std::string replacingIllFormedUTF8(std::string_view s);
// s without control characters (Unicode general category Cc: U+0000–U+001F, U+007F and
// U+0080–U+009F): tab, line feed, vertical tab, form feed and carriage return become one space
// each, every other one is dropped. Ill-formed sequences are kept as they are.
std::string replacingControlCharacters(std::string_view s);
// Replaces every occurrence of `from` by `to`, left to right; an empty `from` changes nothing.
std::string replacingAll(std::string_view s, std::string_view from, std::string_view to);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);
// s in double quotes for a message, always well-formed UTF-8: a backslash and a quote are
// escaped with a backslash, control characters and every byte of an ill-formed sequence
// become \xNN; well-formed characters stay. A text whose quote would pass `maximumBytes` is
// cut at a character and ends in "…" inside the quotes.
std::string quotedForMessage(std::string_view s, std::size_t maximumBytes = 200);

}  // namespace nb::text
