/*
 * Stores and loads records in the shared defaults suite as JSON bytes. The write and read
 * templates go through encode and decode here, which turn any std::exception into a log line in
 * the app category and an empty result, so callers never see a throw.
 */
#include "Nimbaro/shared/AppGroupContainer.hpp"

#include <exception>

#include "Nimbaro/shared/DecodingError.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/shared/RecordDecoder.hpp"
#include "Nimbaro/shared/RecordEncoder.hpp"

namespace nb {

std::shared_ptr<DefaultsSuite> AppGroupContainer::defaults() {
  return DefaultsSuite::appGroupOrStandard();
}

std::optional<Data> AppGroupContainer::encode(const std::string& key,
                                              const std::function<nlohmann::json()>& make) {
  try {
    return RecordEncoder::bytes(make());
  } catch (const std::exception& e) {
    Log::app().error("AppGroup encode failed for %s: %s", key.c_str(), e.what());
    return std::nullopt;
  }
}

void AppGroupContainer::decode(const std::string& key, const Data& bytes,
                               const std::function<void(const nlohmann::json&)>& use) {
  try {
    // A DecodingError thrown by use, for example from fromJSON, is caught here too, so read's
    // result stays none.
    use(RecordDecoder::parse(stringFromData(bytes)));
  } catch (const std::exception& e) {
    Log::app().error("AppGroup decode failed for %s: %s", key.c_str(), e.what());
  }
}

void AppGroupContainer::requireArray(const nlohmann::json& json) {
  // No coding path is given because the only caller, elementsOf, checks the whole stored document.
  if (!json.is_array()) throw DecodingError("Expected an array at the top level.");
}

std::optional<Date> AppGroupContainer::lastSync(const DefaultsSuite& suite) {
  return suite.date(kLastSyncKey);
}

std::optional<Date> AppGroupContainer::lastSync() {
  return lastSync(*defaults());
}

void AppGroupContainer::markSynced(DefaultsSuite& suite) {
  suite.set(kLastSyncKey, Date::now());
}

void AppGroupContainer::markSynced() {
  markSynced(*defaults());
}

}  // namespace nb
