#include "Nimbaro/shell/NimbaroApp.hpp"

#include <string>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

std::optional<URL> NimbaroApp::webURL(const URL& deepLink) {
  const std::optional<std::string> scheme = deepLink.scheme();
  if (!scheme || text::lowercased(*scheme) != kDeepLinkScheme) return std::nullopt;

  std::string path;
  if (auto host = deepLink.host(); host && !host->empty()) path = "/" + *host;
  path += deepLink.path();

  const Bundle& bundle = Bundle::main();
  const std::optional<URL> service = bundle.serviceBaseURL();
  const std::string serviceHost = bundle.serviceHost();
  if (!service || serviceHost.empty()) return std::nullopt;

  // Only the service's origin is used: in production that is https on the default port; the
  // local service of tests and the run command is plain http on 127.0.0.1 with its own port.
  URLComponents page;
  page.scheme = service->scheme();
  page.host = serviceHost;
  page.port = service->port();
  page.path = path.empty() ? "/" : path;
  page.percentEncodedQuery = deepLink.query();
  page.percentEncodedFragment = deepLink.fragment();
  return page.url();
}

}  // namespace nb
