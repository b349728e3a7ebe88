#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// A release's version: the dotted numeric short version ("2.10.1") and the build number ("57").
// Versions order by their dotted parts compared as numbers (missing parts count as 0, so "2.1"
// equals "2.1.0"), then by build.
class SoftwareVersion {
 public:
  // None when `shortVersion` is not one or more decimal numbers separated by single dots, or
  // `build` is not a decimal number. Surrounding blanks are ignored.
  static std::optional<SoftwareVersion> parse(std::string_view shortVersion,
                                              std::string_view build);

  const std::vector<std::uint64_t>& parts() const { return parts_; }
  std::uint64_t build() const { return build_; }
  // "2.10.1 (57)"
  std::string description() const;

  std::strong_ordering operator<=>(const SoftwareVersion& other) const;
  bool operator==(const SoftwareVersion& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
  }

 private:
  SoftwareVersion(std::vector<std::uint64_t> parts, std::uint64_t build)
      : parts_(std::move(parts)), build_(build) {}
  std::vector<std::uint64_t> parts_;
  std::uint64_t build_;
};

}  // namespace nb
