#include "platform/net/CurlHandles.hpp"

#include <mutex>

namespace nb {

// std::call_once makes concurrent first callers wait for the one curl_global_init.
void ensureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace nb
