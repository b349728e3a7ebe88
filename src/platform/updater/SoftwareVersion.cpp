/*
 * Parses, prints and orders release versions held as unsigned 64-bit dotted parts plus a build
 * number. parse splits the trimmed short version on dots and requires each piece to be plain
 * digits, so "2..1" or a trailing dot fails; comparison pads the shorter part list with zeros
 * before falling back on the build.
 */
#include "platform/updater/SoftwareVersion.hpp"

#include <charconv>

namespace nb {

namespace {

std::string_view trimmed(std::string_view s) {
  // Only space, tab, newline and carriage return are trimmed, at both ends.
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // Only ASCII digits pass, so signs, inner blanks and empty pieces are refused.
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A value above the 64-bit range makes from_chars report an error, and the piece is refused
  // rather than wrapped.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SoftwareVersion> SoftwareVersion::parse(std::string_view shortVersion,
                                                      std::string_view build) {
  shortVersion = trimmed(shortVersion);
  std::vector<std::uint64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = shortVersion.find('.', start);
    // Takes the text up to the next dot, or the rest: "2.10.1" yields 2, 10 and 1, while "2."
    // leaves an empty last piece that fails.
    const std::string_view piece = shortVersion.substr(
        start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    const std::optional<std::uint64_t> n = number(piece);
    if (!n) return std::nullopt;
    parts.push_back(*n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const std::optional<std::uint64_t> b = number(trimmed(build));
  if (!b) return std::nullopt;
  return SoftwareVersion(std::move(parts), *b);
}

std::string SoftwareVersion::description() const {
  std::string out;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (i) out += '.';
    out += std::to_string(parts_[i]);
  }
  return out + " (" + std::to_string(build_) + ")";
}

std::strong_ordering SoftwareVersion::operator<=>(const SoftwareVersion& other) const {
  const std::size_t n = std::max(parts_.size(), other.parts_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t a = i < parts_.size() ? parts_[i] : 0;
    const std::uint64_t b = i < other.parts_.size() ? other.parts_[i] : 0;
    if (a != b) return a <=> b;
  }
  // The build decides only when every part is equal.
  return build_ <=> other.build_;
}

}  // namespace nb
