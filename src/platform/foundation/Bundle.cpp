/*
 * Holds the process-wide application information. main() builds one Bundle on first use from the
 * compiled BuildSettings; two environment variables may then redirect the update feed and the
 * service base URL. The base URL is stored as given: serviceBaseURLString() trims trailing slashes
 * for callers and infoValue(), while serviceHost() parses the untrimmed text.
 * overrideServiceBaseURL() keeps the first in-app host in step with the base URL, whereas
 * overrideSettings() swaps in a whole BuildSettings without relating its fields.
 */
#include "platform/foundation/Bundle.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

// Maps an empty setting to none, so infoValue() never returns an empty string for a key it knows.
std::optional<std::string> nonEmpty(std::string value) {
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

Bundle& Bundle::main() {
  // A function-local static is built on the first call only, so the environment variables are read
  // once per process.
  static Bundle bundle;
  return bundle;
}

Bundle::Bundle() : settings_(BuildSettings::compiled()) {
  if (const char* feed = std::getenv("NB_UPDATE_FEED_URL"); feed != nullptr && *feed != '\0') {
    const std::optional<URL> url = URL::parse(feed);
    // Text that fails to parse yields an empty scheme, so it falls to the stderr branch. The
    // scheme is compared lower-cased, so "HTTPS" is accepted.
    const std::string scheme = url ? text::lowercased(url->scheme().value_or("")) : "";
    if (scheme == "https" || scheme == "http") {
      settings_.updateFeedURL = feed;
    } else {
      std::fprintf(stderr, "nb: NB_UPDATE_FEED_URL ignored: not an http or https URL\n");
    }
  }
  // The variable is applied through overrideServiceBaseURL(), whose rejection is caught below; a
  // bad value costs a stderr line rather than the start of the process.
  const char* override = std::getenv("NB_SERVICE_BASE_URL");
  if (override == nullptr || *override == '\0') return;
  try {
    overrideServiceBaseURL(override);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "nb: NB_SERVICE_BASE_URL ignored: %s\n", e.what());
  }
}

std::string Bundle::serviceBaseURLString() const {
  std::string s = settings_.serviceBaseURL;
  // Trailing "/" go, but never the "//" that opens the authority ("nimbaro://" stays).
  while (!s.empty() && s.back() == '/' && !s.ends_with("://")) s.pop_back();
  return s;
}

std::optional<URL> Bundle::serviceBaseURL() const {
  return URL::parse(serviceBaseURLString());
}

std::string Bundle::serviceHost() const {
  // Parses the stored text without trimming; a failed parse or a missing host gives an empty
  // string.
  std::optional<URL> url = URL::parse(settings_.serviceBaseURL);
  if (!url) return {};
  return text::lowercased(url->host().value_or(""));
}

std::optional<std::string> Bundle::infoValue(const std::string& key) const {
  if (key == "CFBundleIdentifier") return nonEmpty(settings_.bundleIdentifier);
  if (key == "CFBundleShortVersionString") return nonEmpty(settings_.shortVersion);
  if (key == "CFBundleVersion") return nonEmpty(settings_.buildVersion);
  if (key == "NSHumanReadableCopyright") return nonEmpty(settings_.copyright);
  if (key == "SUFeedURL") return nonEmpty(settings_.updateFeedURL);
  if (key == "SUPublicEDKey") return nonEmpty(settings_.updatePublicKey);
  if (key == "NBServiceBaseURL") return nonEmpty(serviceBaseURLString());
  return std::nullopt;
}

void Bundle::overrideServiceBaseURL(std::string url) {
  std::optional<URL> parsed = URL::parse(url);
  // Validation comes before any field changes, so a throw leaves settings_ as it was.
  if (!parsed || !parsed->scheme() || parsed->host().value_or("").empty()) {
    throw std::invalid_argument("not an absolute URL with a host: \"" + url + "\"");
  }
  // The host is taken from the parse result before url is moved into the settings.
  std::string host = text::lowercased(*parsed->host());
  settings_.serviceBaseURL = std::move(url);
  // Only slot 0 is replaced, so other in-app hosts keep their places; an empty list gains exactly
  // one entry.
  if (settings_.inAppHosts.empty()) {
    settings_.inAppHosts.push_back(std::move(host));
  } else {
    settings_.inAppHosts[0] = std::move(host);
  }
}

void Bundle::overrideSettings(BuildSettings settings) {
  // Replaces every field, base URL and in-app hosts included, with no check that they agree.
  settings_ = std::move(settings);
}

std::string Bundle::applicationObjectPath(const std::string& applicationId) {
  // Example: "org.example.my-app" becomes "/org/example/my_app".
  std::string path = "/" + applicationId;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

}  // namespace nb
