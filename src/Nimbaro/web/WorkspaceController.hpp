#pragma once

#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"

namespace nb {

class WorkspaceController {
 public:
  // Titles are pure functions; the controller's state lives below.

  // A tab title from the URL alone: the ticker of a stock or fund page, the name of a dashboard
  // page, else the last path component made readable ("market-news" gives "Market News").
  // Never empty.
  static std::string autoTitle(const URL& url);

  // A page title without the site's suffix ("Acme — Quotes | Site" gives "Acme"), cut to 50
  // user-perceived characters; none when nothing but white space is left.
  static std::optional<std::string> cleanPageTitle(std::optional<std::string> rawTitle);
};

}  // namespace nb
