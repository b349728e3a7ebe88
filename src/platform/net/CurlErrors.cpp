/*
 * Turns a failed libcurl result into a URLError. urlErrorCode sorts each CURLcode into one of the
 * platform's URL error codes, and urlErrorFromCurl joins that code's standard text with libcurl's
 * own explanation.
 */
#include "platform/net/CurlErrors.hpp"

#include <string>

namespace nb {

namespace {

// Results that leave the caller the same choice share a code: lost connections, non-HTTP answers
// and TLS setup failures each collapse to one. Any result not listed here becomes
// URLError::unknown.
int urlErrorCode(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return URLError::badURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return URLError::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return URLError::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
      return URLError::timedOut;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return URLError::networkConnectionLost;
    // An answer that is not HTTP: libcurl refuses HTTP/0.9 (no status line) as an unsupported
    // protocol; the scheme itself was checked before the transfer started.
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
      return URLError::badServerResponse;
    case CURLE_TOO_MANY_REDIRECTS:
      return URLError::httpTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
      return URLError::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return URLError::secureConnectionFailed;
    case CURLE_ABORTED_BY_CALLBACK:
      return URLError::cancelled;
    default:
      return URLError::unknown;
  }
}

}  // namespace

URLError urlErrorFromCurl(CURLcode code, const char* errorBuffer) {
  const int mapped = urlErrorCode(code);
  // The error buffer holds libcurl's detailed message for this transfer. When it is null or empty,
  // curl's generic text for the code is used. The message is that code's standard text followed by
  // this detail in parentheses.
  std::string detail = (errorBuffer && *errorBuffer) ? errorBuffer : curl_easy_strerror(code);
  return URLError(mapped, URLError::standardDescription(mapped) + " (" + detail + ")");
}

}  // namespace nb
