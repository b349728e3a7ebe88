/*
 * Derives scheme-host-port origins from URLs or from origin text and writes them back as text.
 * of() lower-cases scheme and host and fills in the scheme's default port, which text() leaves out
 * again.
 */
#include "platform/foundation/WebOrigin.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/foundation/Text.hpp"

namespace nb {

int WebOrigin::defaultPort(std::string_view lowerCaseScheme) {
  if (lowerCaseScheme == "http") return 80;
  if (lowerCaseScheme == "https") return 443;
  return 0;
}

std::optional<WebOrigin> WebOrigin::of(const URL& url) {
  const auto scheme = url.scheme();
  const auto host = url.host();
  if (!scheme || !host || host->empty()) return std::nullopt;
  WebOrigin origin;
  origin.scheme = text::lowercased(*scheme);
  origin.host = text::lowercased(*host);
  origin.port = url.port().value_or(defaultPort(origin.scheme));
  return origin;
}

std::optional<WebOrigin> WebOrigin::parse(std::string_view text) {
  // An origin has nothing after its authority: a path, query or fragment means the text is
  // an address, not an origin.
  const auto authority = text.find("://");
  // "null" has no "://" and ends here.
  if (authority == std::string_view::npos) return std::nullopt;
  if (text.find_first_of("/?#\\", authority + 3) != std::string_view::npos) return std::nullopt;
  const auto url = URL::parse(text);
  if (!url) return std::nullopt;
  if (url->absoluteString().find('@') != std::string::npos) return std::nullopt;
  return of(*url);
}

std::string WebOrigin::text() const {
  const bool ipv6 = host.find(':') != std::string::npos;
  std::string out = scheme + "://" + (ipv6 ? "[" + host + "]" : host);
  // Port 8080 on http is written and 80 is not; a port of 0 means the scheme has no default and
  // none was given.
  if (port != 0 && port != defaultPort(scheme)) out += ":" + std::to_string(port);
  return out;
}

bool WebOrigin::isLoopbackHost(std::string_view hostText) {
  const std::string host = text::lowercased(hostText);
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace nb
