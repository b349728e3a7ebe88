/*
 * Derives the About pane's texts from bundle info entries, falling back to "?" or an empty string
 * when an entry is missing. Link URLs are built from a service base URL and a fixed path.
 */
#include "Nimbaro/shell/AboutSettingsModel.hpp"

namespace nb {

std::string AboutSettingsModel::shortVersion(const BundleInfo& info) {
  return info.string("CFBundleShortVersionString").value_or("?");
}

std::string AboutSettingsModel::buildNumber(const BundleInfo& info) {
  return info.string("CFBundleVersion").value_or("?");
}

std::string AboutSettingsModel::copyrightText(const BundleInfo& info) {
  return info.string("NSHumanReadableCopyright").value_or("");
}

std::string AboutSettingsModel::versionLine(const BundleInfo& info) {
  return "Version " + shortVersion(info) + " (Build " + buildNumber(info) + ")";
}

const std::vector<AboutSettingsModel::Link>& AboutSettingsModel::links() {
  // A function-local static, built once on the first call, so the returned reference stays valid
  // for the rest of the program.
  static const std::vector<Link> list{
      {"Documentation & Support", "/contact"},
      {"Privacy Policy", "/privacy-policy"},
      {"Terms of Use", "/terms-of-use"},
  };
  return list;
}

std::optional<URL> AboutSettingsModel::linkURL(const Link& link, std::string_view serviceBaseURL) {
  // Trailing slashes are stripped so that a base "x/" and the path "/contact" give "x/contact",
  // not "x//contact".
  std::string base(serviceBaseURL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // This also covers a base made only of slashes.
  if (base.empty()) return std::nullopt;
  return URL::parse(base + std::string(link.path));
}

}  // namespace nb
