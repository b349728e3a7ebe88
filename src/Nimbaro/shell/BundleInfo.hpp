#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace nb {

// The bundle's information values as the settings panes read them. A value may be of any
// kind the information list can hold; the panes accept only text and show "?" otherwise.
class BundleInfo {
 public:
  using Value = std::variant<std::string, std::int64_t, double, bool>;
  using Dictionary = std::map<std::string, Value>;

  // No information dictionary at all.
  BundleInfo() = default;
  explicit BundleInfo(Dictionary dictionary) : dictionary_(std::move(dictionary)) {}
  // The main bundle's values: versions, copyright and the update feed.
  static BundleInfo main();

  bool hasDictionary() const { return dictionary_.has_value(); }
  // The value under `key` when it is text; none when absent or of another kind.
  std::optional<std::string> string(const std::string& key) const;

 private:
  std::optional<Dictionary> dictionary_;
};

}  // namespace nb
