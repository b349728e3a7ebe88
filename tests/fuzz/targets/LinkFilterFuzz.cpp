// The filter on addresses a page may hand to other programs: what it lets through is http or
// https with a host, or mailto with a recipient; GLib's URI parser (which the desktop's
// handlers read addresses with) accepts it; it holds no blank, control character or backslash.
#include <gio/gio.h>

#include <algorithm>
#include <string>

#include "FuzzTarget.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/Workspace.hpp"

NB_FUZZ_TARGET(link_filter) {
  const std::optional<nb::URL> url = nb::URL::parseEncodingInvalidCharacters(input);
  if (!url || !nb::Workspace::canHandOver(*url)) return;
  const std::string text = url->absoluteString();
  const std::string what = nb::fuzz::escaped(input) + " as " + nb::fuzz::escaped(text);
  NB_FUZZ_EXPECT(g_uri_is_valid(text.c_str(), G_URI_FLAGS_ENCODED, nullptr), what);
  NB_FUZZ_EXPECT(std::none_of(text.begin(), text.end(),
                              [](char c) {
                                auto u = static_cast<unsigned char>(c);
                                return c == '\\' || u <= 0x20 || u == 0x7F;
                              }),
                 what);
  const std::string scheme = nb::text::lowercased(url->scheme().value_or(""));
  if (scheme == "mailto") {
    const std::string rest = text.substr(7);
    const bool recipient = (!rest.empty() && rest[0] != '?' && rest[0] != '#') ||
                           nb::text::lowercased(rest).find("to=") != std::string::npos;
    NB_FUZZ_EXPECT(recipient, what);
    return;
  }
  NB_FUZZ_EXPECT(scheme == "http" || scheme == "https", what);
  NB_FUZZ_EXPECT(url->host() && !url->host()->empty(), what);
}
