// A URL that parses keeps its text, holds no control byte in its decoded host, and rebuilds
// from its components into a URL with the same components. Encoding the invalid characters
// first changes nothing about text that already is a URL, and always gives printable ASCII.
#include <string>

#include "FuzzTarget.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/foundation/URLComponents.hpp"

namespace {

using nb::fuzz::escaped;

bool sameComponents(const nb::URL& a, const nb::URL& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port() &&
         a.percentEncodedPath() == b.percentEncodedPath() && a.query() == b.query() &&
         a.fragment() == b.fragment();
}

bool printableASCII(std::string_view s) {
  for (char c : s) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

NB_FUZZ_TARGET(url_parse) {
  const std::optional<nb::URL> url = nb::URL::parse(input);
  if (url) {
    NB_FUZZ_EXPECT(url->absoluteString() == input, escaped(input));
    NB_FUZZ_EXPECT(printableASCII(input), escaped(input));
    if (const std::optional<std::string> host = url->host()) {
      for (char c : *host) {
        auto b = static_cast<unsigned char>(c);
        NB_FUZZ_EXPECT(b > 0x20 && b != 0x7F, "host " + escaped(*host) + " of " + escaped(input));
      }
    }
    if (const std::optional<int> port = url->port()) {
      NB_FUZZ_EXPECT(*port >= 0 && *port <= 65535, escaped(input));
    }
    const std::optional<nb::URL> rebuilt = nb::URLComponents(*url).url();
    NB_FUZZ_EXPECT(rebuilt.has_value(), "components do not rebuild " + escaped(input));
    NB_FUZZ_EXPECT(sameComponents(*url, *rebuilt),
                   escaped(input) + " rebuilt as " + escaped(rebuilt->absoluteString()));
  }

  const std::optional<nb::URL> encoded = nb::URL::parseEncodingInvalidCharacters(input);
  if (url) {
    NB_FUZZ_EXPECT(encoded == url, "a URL changed by encoding: " + escaped(input));
  }
  if (encoded) {
    NB_FUZZ_EXPECT(printableASCII(encoded->absoluteString()), escaped(encoded->absoluteString()));
  }
}
