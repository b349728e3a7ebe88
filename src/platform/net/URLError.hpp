#pragma once

#include <exception>
#include <string>

namespace nb {

// The failure of a URL-loading transfer, with the codes the desktop platform's URL-loading
// system reports. `code` is what callers branch on (-999 means the transfer was cancelled);
// `localizedDescription()` is the human text, e.g. "Could not connect to the server." followed
// by libcurl's own explanation.
class URLError : public std::exception {
 public:
  enum Code : int {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    httpTooManyRedirects = -1007,
    badServerResponse = -1011,
    dataLengthExceedsMaximum = -1103,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
  };

  // An empty description is replaced by the standard text of the code.
  explicit URLError(int code, std::string description = {});

  int code() const noexcept { return code_; }
  const std::string& localizedDescription() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  // The standard text of a code ("The request timed out.", "cancelled", ...).
  static std::string standardDescription(int code);

 private:
  int code_;
  std::string description_;
};

}  // namespace nb
