/*
 * Asks GIO's proxy resolver for a URL's proxies and picks the first answer libcurl understands,
 * rewriting its scheme where needed.
 */
#include "platform/net/NetworkProxy.hpp"

#include <gio/gio.h>

#include <memory>

namespace nb {

namespace {

struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

}  // namespace

std::optional<std::string> NetworkProxy::curlProxy(const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) {
    const std::size_t colon = answer.find("://");
    if (colon == std::string::npos) continue;
    std::string scheme = answer.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    if (scheme == "direct") return std::nullopt;
    const std::string rest = answer.substr(colon);
    if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" ||
        scheme == "socks5h") {
      return scheme + rest;
    }
    if (scheme == "socks" || scheme == "socks5") return "socks5h" + rest;
  }
  return std::nullopt;
}

std::optional<std::string> NetworkProxy::forURL(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (resolver == nullptr) return std::nullopt;
  GError* rawError = nullptr;
  std::unique_ptr<gchar*, StrvFree> found(
      g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &rawError));
  std::unique_ptr<GError, ErrorFree> error(rawError);
  if (!found) return std::nullopt;
  std::vector<std::string> answers;
  for (gchar** p = found.get(); *p != nullptr; ++p) answers.emplace_back(*p);
  return curlProxy(answers);
}

}  // namespace nb
