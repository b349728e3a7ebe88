#pragma once

#include <string>
#include <string_view>

namespace nb {

// Turns a format with the platform's privacy markers into a plain printf format:
// "%{public}s" → "%s", "%{private}ld" → "%ld", and the object conversion "%@" (with or
// without a marker) → "%s", its argument being a C string here. A conversion that printf
// cannot take safely — an unknown or missing conversion letter, or "%n" — is written out
// literally ("%%"), so a mistaken format prints text instead of reading a stray argument.
std::string plainPrintfFormat(std::string_view format);

}  // namespace nb
