/*
 * Reads five information keys of the main bundle into a dictionary and answers text lookups on it,
 * giving none for a missing dictionary, a missing key or a value of another kind.
 */
#include "Nimbaro/shell/BundleInfo.hpp"

#include "platform/foundation/Bundle.hpp"

namespace nb {

BundleInfo BundleInfo::main() {
  Dictionary d;
  const Bundle& bundle = Bundle::main();
  for (const char* key : {"CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion",
                          "NSHumanReadableCopyright", "SUFeedURL"}) {
    // Only keys the bundle has are stored, each as text; a missing key is left out rather than
    // stored empty.
    if (std::optional<std::string> v = bundle.infoValue(key)) d.emplace(key, *v);
  }
  return BundleInfo(std::move(d));
}

std::optional<std::string> BundleInfo::string(const std::string& key) const {
  if (!dictionary_) return std::nullopt;
  const auto it = dictionary_->find(key);
  if (it == dictionary_->end()) return std::nullopt;
  if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

}  // namespace nb
