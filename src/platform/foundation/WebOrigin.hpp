#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/URL.hpp"

namespace nb {

// A web origin: scheme, host and port, the unit a browser trusts a page by. Two pages share
// an origin only when all three are equal; another port or plain http is another origin.
struct WebOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 literal without its brackets
  int port = 0;        // the explicit port, else the scheme's default (0: the scheme has none)

  // The origin of an address with a host; none for addresses without one (data:, about:,
  // mailto:).
  static std::optional<WebOrigin> of(const URL& url);
  // An origin as the engine writes it ("https://app.example.com", "http://127.0.0.1:8080");
  // none for "null" (an opaque origin: a sandboxed frame, a data: page) and anything that is
  // not an origin.
  static std::optional<WebOrigin> parse(std::string_view text);

  // The origin as a page sees it: the port only when it is not the scheme's default.
  std::string text() const;
  bool isLoopback() const { return isLoopbackHost(host); }
  bool operator==(const WebOrigin&) const = default;

  // 127.0.0.0/8 (a real IPv4 address, not a name that starts with "127."), ::1, localhost.
  static bool isLoopbackHost(std::string_view host);
  // The port a scheme uses when none is written: 80 for http, 443 for https, else 0.
  static int defaultPort(std::string_view lowerCaseScheme);
};

}  // namespace nb
