#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/shell/BundleInfo.hpp"
#include "platform/foundation/URL.hpp"

namespace nb {

// What the About pane shows, without the toolkit.
class AboutSettingsModel {
 public:
  struct Link {
    std::string_view title;
    std::string_view path;  // under the service base URL
  };

  static constexpr const char* productName = "Nimbaro";
  static constexpr const char* tagline =
      "AI-powered quantitative signals for self-directed traders.";

  // "?" when missing or not text.
  static std::string shortVersion(const BundleInfo& info);
  static std::string buildNumber(const BundleInfo& info);
  // The copyright line; empty when the bundle has none.
  static std::string copyrightText(const BundleInfo& info);
  // "Version <short> (Build <build>)"
  static std::string versionLine(const BundleInfo& info);
  static const std::vector<Link>& links();
  // The service base URL followed by the link's path; none when that is no valid URL.
  static std::optional<URL> linkURL(const Link& link, std::string_view serviceBaseURL);
};

}  // namespace nb
