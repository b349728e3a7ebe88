/*
 * Builds each APIError through one private constructor that fixes its user-facing text once, from
 * the kind, payload and status. failureDescription turns any captured exception into text.
 * shortenedBodyText caps answer text at 200 graphemes for HTTP descriptions and decode details.
 */
#include "Nimbaro/service/APIError.hpp"

#include <utility>

#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

constexpr std::size_t kBodyTextLimit = 200;

std::string describe(APIError::Kind kind, const std::string& text, int status,
                     const std::string& networkDescription) {
  switch (kind) {
    case APIError::Kind::badURL:
      return "Bad URL: " + text;
    case APIError::Kind::http:
      // Only the description is shortened; payload() still returns the whole body. Example: status
      // 500 with a 250-grapheme body gives "HTTP 500 — ", the first 200 graphemes and "…".
      return "HTTP " + std::to_string(status) + " \u2014 " + shortenedBodyText(text);
    case APIError::Kind::decode:
      return "Decode failed: " + text;
    case APIError::Kind::network:
      // The transport's text is used as given, without shortening.
      return networkDescription;
    case APIError::Kind::unauthenticated:
      return "Sign in inside the Nimbaro dashboard window \u2014 your account credentials sync "
             "to native automatically once Clerk authenticates.";
    case APIError::Kind::canceled:
      return "Request canceled.";
  }
  // Reached only for a value outside the listed kinds; the description is then empty.
  return {};
}

}  // namespace

std::string failureDescription(const std::exception_ptr& error, std::string_view otherwise) {
  try {
    std::rethrow_exception(error);
  } catch (const APIError& e) {
    return e.errorDescription();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(otherwise);
  }
}

std::string shortenedBodyText(const std::string& text) {
  if (text.size() <= kBodyTextLimit) return text;  // bytes bound graphemes from above
  // A text of 300 bytes but 150 multibyte graphemes is returned whole here.
  if (text::graphemeCount(text) <= kBodyTextLimit) return text;
  return text::prefixGraphemes(text, kBodyTextLimit) + "\u2026";
}

APIError::APIError(Kind kind, std::string text, int status, std::exception_ptr underlying,
                   std::string networkDescription)
    : kind_(kind), text_(std::move(text)), status_(status), underlying_(std::move(underlying)) {
  // Computed once, so what() can point into description_ for as long as the error lives.
  // networkDescription is not kept apart from this text.
  description_ = describe(kind_, text_, status_, networkDescription);
}

APIError APIError::badURL(std::string path) {
  return APIError(Kind::badURL, std::move(path), 0, {}, {});
}
APIError APIError::http(int status, std::string body) {
  return APIError(Kind::http, std::move(body), status, {}, {});
}
APIError APIError::decode(std::string detail) {
  return APIError(Kind::decode, std::move(detail), 0, {}, {});
}
APIError APIError::network(std::exception_ptr underlying, std::string description) {
  return APIError(Kind::network, {}, 0, std::move(underlying), std::move(description));
}
APIError APIError::unauthenticated() {
  return APIError(Kind::unauthenticated, {}, 0, {}, {});
}
APIError APIError::canceled() {
  return APIError(Kind::canceled, {}, 0, {}, {});
}

std::string APIError::errorDescription() const {
  return description_;
}

}  // namespace nb
