/*
 * Checks APIError, the service's error type. Each factory sets a kind and a user-facing text, and
 * errorDescription and what() both return that text. An HTTP error keeps its whole body as payload
 * but shows at most 200 user-perceived characters of it, followed by an ellipsis.
 * failureDescription turns any captured exception into a message, falling back to the given text
 * when the exception carries none.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Nimbaro/service/APIError.hpp"

namespace nb {
namespace {

// Concatenates n copies of s, used to build long texts out of multi-code-point clusters. A zero or
// negative n gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(APIError, UserFacingTexts) {
  struct Case {
    APIError error;
    APIError::Kind kind;
    std::string text;
  } cases[] = {
      {APIError::badURL("api/x"), APIError::Kind::badURL, "Bad URL: api/x"},
      {APIError::http(404, "not here"), APIError::Kind::http, "HTTP 404 \u2014 not here"},
      {APIError::http(500, ""), APIError::Kind::http, "HTTP 500 \u2014 "},
      {APIError::decode("oops \u2014 body: {}"), APIError::Kind::decode,
       "Decode failed: oops \u2014 body: {}"},
      {APIError::network(std::make_exception_ptr(std::runtime_error("x")), "The network is down."),
       APIError::Kind::network, "The network is down."},
      {APIError::unauthenticated(), APIError::Kind::unauthenticated,
       "Sign in inside the Nimbaro dashboard window \u2014 your account credentials sync to "
       "native automatically once Clerk authenticates."},
      {APIError::canceled(), APIError::Kind::canceled, "Request canceled."},
  };
  // Checks the kind and both text accessors for every factory, so the three never drift apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.errorDescription(), c.text);
    EXPECT_STREQ(c.error.what(), c.text.c_str());
  }
}

TEST(APIError, HTTPKeepsTheWholeBodyButShortensItsText) {
  const std::string body(1000, 'x');
  // With a 1000-byte body, payload keeps all 1000 bytes, while the description shows the first 200
  // followed by an em dash prefix and an ellipsis.
  auto e = APIError::http(500, body);
  EXPECT_EQ(e.status(), 500);
  EXPECT_EQ(e.payload(), body);
  EXPECT_EQ(e.errorDescription(), "HTTP 500 \u2014 " + std::string(200, 'x') + "\u2026");
}

TEST(APIError, ShortensByUserPerceivedCharacters) {
  struct Case {
    const char* label;
    std::string in;
    std::string out;
  } cases[] = {
      {"exactly 200 stays whole", std::string(200, 'a'), std::string(200, 'a')},
      {"201 is cut", std::string(201, 'a'), std::string(200, 'a') + "\u2026"},
      {"250 is cut", std::string(250, 'b'), std::string(200, 'b') + "\u2026"},
      // Each family emoji is many bytes and code points but one character.
      {"200 emoji clusters stay whole", repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 200),
       repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 200)},
      {"201 accented clusters are cut after 200", repeat("e\u0301", 201),
       repeat("e\u0301", 200) + "\u2026"},
      {"empty", "", ""},
  };
  // The limit counts grapheme clusters, not bytes or code points. Exactly 200 clusters stay whole
  // with no ellipsis, 201 are cut back to 200, and empty stays empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shortenedBodyText(c.in), c.out);
  }
}

TEST(APIError, FailureDescriptionOfAnyError) {
  // An APIError gives its own description, so the fallback x is unused.
  EXPECT_EQ(failureDescription(std::make_exception_ptr(APIError::http(404, "not here")), "x"),
            "HTTP 404 \u2014 not here");
  EXPECT_EQ(failureDescription(std::make_exception_ptr(std::runtime_error("disk full")), "x"),
            "disk full");
  // A thrown int derives from neither APIError nor std::exception, so only the fallback text
  // remains, while a runtime_error gives its what() text.
  EXPECT_EQ(failureDescription(std::make_exception_ptr(42), "unknown error"), "unknown error");
}

}  // namespace
}  // namespace nb
