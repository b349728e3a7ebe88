// A link of the application's own scheme maps to a page on the service's scheme, host and port,
// keeping the link's query and fragment, or to nothing when its pieces form no page URL (such
// as "nimbaro:page", whose path does not start with "/"); every other link maps to nothing.
// Links with an authority, as the application writes them, always give a page.
#include <string>

#include "FuzzTarget.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/URL.hpp"

NB_FUZZ_TARGET(deep_link) {
  const std::optional<nb::URL> link = nb::URL::parse(input);
  if (!link) return;
  const std::optional<nb::URL> page = nb::NimbaroApp::webURL(*link);
  const std::string what = nb::fuzz::escaped(input);

  const bool ownScheme = link->scheme() && nb::text::lowercased(*link->scheme()) == "nimbaro";
  if (!ownScheme) {
    NB_FUZZ_EXPECT(!page, what);
    return;
  }
  if (!page) {
    NB_FUZZ_EXPECT(!link->host(), "no page for " + what);
    return;
  }
  static const nb::URL service = *nb::Bundle::main().serviceBaseURL();
  NB_FUZZ_EXPECT(page->scheme() == service.scheme(), what);
  NB_FUZZ_EXPECT(page->host() == nb::Bundle::main().serviceHost(),
                 what + " gave " + nb::fuzz::escaped(page->absoluteString()));
  NB_FUZZ_EXPECT(page->port() == service.port(), what);
  NB_FUZZ_EXPECT(page->percentEncodedPath().starts_with("/"), what);
  NB_FUZZ_EXPECT(page->query() == link->query(), what);
  NB_FUZZ_EXPECT(page->fragment() == link->fragment(), what);
}
