#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace nb {

// The error of every service call. Thrown as an exception; `kind()` tells the case and
// `errorDescription()` (also `what()`) gives the text shown to the user.
class APIError : public std::exception {
 public:
  enum class Kind { badURL, http, decode, network, unauthenticated, canceled };

  // No URL can be built for `path` (the path as the caller gave it).
  static APIError badURL(std::string path);
  // A status outside 200–299 other than 401/403; `body` is the whole answer as UTF-8 text, or
  // empty when it is not valid UTF-8.
  static APIError http(int status, std::string body);
  // A 2xx answer that does not decode; `detail` is already shortened.
  static APIError decode(std::string detail);
  // The transfer failed; `underlying` is the transport's error, `description` its own text.
  static APIError network(std::exception_ptr underlying, std::string description);
  static APIError unauthenticated();
  static APIError canceled();

  Kind kind() const { return kind_; }
  // badURL: the path. decode: the detail. http: the body. Empty for the other cases.
  const std::string& payload() const { return text_; }
  // http: the status code; 0 for the other cases.
  int status() const { return status_; }
  // network: the transport's error (rethrow it to inspect it); null for the other cases.
  std::exception_ptr underlying() const { return underlying_; }

  std::string errorDescription() const;
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  APIError(Kind kind, std::string text, int status, std::exception_ptr underlying,
           std::string networkDescription);

  Kind kind_;
  std::string text_;
  int status_ = 0;
  std::exception_ptr underlying_;
  std::string description_;
};

// The text a failed call reports: the service error's own description, else what the error
// says of itself, else `otherwise` (an error that is no std::exception).
std::string failureDescription(const std::exception_ptr& error, std::string_view otherwise);

// Cuts `text` to its first 200 user-perceived characters and appends "…" when it is longer.
std::string shortenedBodyText(const std::string& text);

}  // namespace nb
