#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nb {

// The proxy a transfer takes: the one the web views take, so that behind a proxy the service
// calls and the update checks reach what the dashboard reaches. That is GIO's default proxy
// resolver (the desktop's proxy settings: GNOME's, or what libproxy reads of the desktop and
// the environment). Where it answers "direct", libcurl's own reading of the usual environment
// variables (http_proxy, https_proxy, all_proxy, no_proxy) decides.
class NetworkProxy {
 public:
  NetworkProxy() = delete;

  // The proxy for `url` in libcurl's form; none where GIO answers direct or cannot answer.
  // May block (a PAC file): call it off the main thread.
  static std::optional<std::string> forURL(const std::string& url);
  // The first of GIO's answers that libcurl can use, in its form ("socks://" and "socks5://"
  // as "socks5h://", names resolved by the proxy as GIO does); none when "direct://" comes
  // first or no answer can be used.
  static std::optional<std::string> curlProxy(const std::vector<std::string>& answers);
};

}  // namespace nb
