/*
 * Builds URLError values, giving an empty description the fixed text of its code.
 */
#include "platform/net/URLError.hpp"

#include <utility>

namespace nb {

URLError::URLError(int code, std::string description)
    : code_(code), description_(std::move(description)) {
  // For example, URLError(URLError::timedOut) gets "The request timed out."; a description that is
  // not empty is kept as given.
  if (description_.empty()) description_ = standardDescription(code);
}

std::string URLError::standardDescription(int code) {
  switch (code) {
    case cancelled:
      return "cancelled";
    case badURL:
      return "unsupported URL";
    case timedOut:
      return "The request timed out.";
    case unsupportedURL:
      return "unsupported URL";
    case cannotFindHost:
      return "A server with the specified hostname could not be found.";
    case cannotConnectToHost:
      return "Could not connect to the server.";
    case networkConnectionLost:
      return "The network connection was lost.";
    case httpTooManyRedirects:
      return "too many HTTP redirects";
    case badServerResponse:
      return "The server returned a response that is not HTTP.";
    case dataLengthExceedsMaximum:
      return "The server's answer is larger than this request accepts.";
    case secureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case serverCertificateUntrusted:
      return "The certificate for this server is invalid.";
    default:
      // Any code without its own text, such as unknown (-1), gets "The operation couldn't be
      // completed. (error -1)".
      return "The operation couldn't be completed. (error " + std::to_string(code) + ")";
  }
}

}  // namespace nb
