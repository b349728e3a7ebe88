#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.hpp"

namespace nb {

// The build settings of this binary (CMake cache variables, see cmake/BuildSettings.cmake).
struct BuildSettings {
  std::string bundleIdentifier;
  std::string appGroupIdentifier;
  std::string serviceBaseURL;
  std::vector<std::string> inAppHosts;
  std::string updateFeedURL;
  std::string updatePublicKey;  // base64 Ed25519 key that signs updates; empty for none
  std::string shortVersion;
  std::string buildVersion;
  std::string copyright;
  // False in a build for a package manager, which brings the updates: no in-app updater.
  bool inAppUpdater = true;

  static BuildSettings compiled();
};

// The application's bundle information. The service base URL can be pointed elsewhere for the
// local service: by the environment variable NB_SERVICE_BASE_URL when the bundle is first used
// (the run command; a value that is not a usable URL is reported on stderr and ignored) or by
// overrideServiceBaseURL() (tests). NB_UPDATE_FEED_URL likewise points the update feed at the
// local service's feed; the updater itself still takes plain http from loopback only.
class Bundle {
 public:
  static Bundle& main();

  const BuildSettings& settings() const { return settings_; }
  const std::string& bundleIdentifier() const { return settings_.bundleIdentifier; }
  const std::string& appGroupIdentifier() const { return settings_.appGroupIdentifier; }
  // The service base URL as text, without a trailing "/".
  std::string serviceBaseURLString() const;
  std::optional<URL> serviceBaseURL() const;
  // Host of the service base URL, lower-cased; empty when it has none.
  std::string serviceHost() const;
  const std::vector<std::string>& inAppHosts() const { return settings_.inAppHosts; }
  // The D-Bus object path a GApplication with this id exports: "/" and the id with "." as
  // "/" and "-" as "_".
  static std::string applicationObjectPath(const std::string& applicationId);

  // Information values by their keys: "CFBundleIdentifier", "CFBundleShortVersionString",
  // "CFBundleVersion", "NSHumanReadableCopyright", "SUFeedURL" (the update feed),
  // "SUPublicEDKey" (the key updates are signed with) and "NBServiceBaseURL" (as
  // serviceBaseURLString()). Unknown or empty: none.
  std::optional<std::string> infoValue(const std::string& key) const;

  // Tests and the run command: replace settings for the rest of the process (or until called
  // again). Main thread only. The service host is by definition the first in-app host, so
  // overriding the base URL also puts its host (lower-cased) first in inAppHosts(). Throws
  // std::invalid_argument, changing nothing, for text that is not an absolute URL with a
  // non-empty host.
  void overrideServiceBaseURL(std::string url);
  void overrideSettings(BuildSettings settings);

 private:
  Bundle();
  BuildSettings settings_;
};

}  // namespace nb
