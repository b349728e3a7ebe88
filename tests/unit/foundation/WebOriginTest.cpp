/*
 * Checks WebOrigin, the scheme, host and port of a URL. parse accepts only bare origins: it
 * lowercases scheme and host and drops a port equal to the scheme's default, and it refuses text
 * with a path, query or user info, text without an authority, and the opaque "null". Equality
 * compares all three parts. of derives an origin from a parsed URL, and isLoopbackHost matches
 * whole hosts, not prefixes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/WebOrigin.hpp"

namespace nb {
namespace {

TEST(WebOrigin, IsSchemeHostAndPort) {
  struct Case {
    const char* text;
    std::optional<std::string> origin;  // text() of the parsed origin, none when refused
  };
  const Case cases[] = {
      {"https://nimbaro.app", "https://nimbaro.app"},
      {"https://Nimbaro.APP:443", "https://nimbaro.app"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:80", "http://127.0.0.1"},
      {"HTTP://localhost:9", "http://localhost:9"},
      {"http://[::1]:5000", "http://[::1]:5000"},
      // Opaque origins and texts that are no origin.
      {"null", std::nullopt},
      {"", std::nullopt},
      {"nimbaro.app", std::nullopt},
      {"https://nimbaro.app/path", std::nullopt},
      {"https://nimbaro.app?q", std::nullopt},
      {"https://user@nimbaro.app", std::nullopt},
      {"https://nimbaro.app\\\\@evil.example", std::nullopt},
      {"data:text/html,x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto origin = WebOrigin::parse(c.text);
    ASSERT_EQ(origin.has_value(), c.origin.has_value()) << c.text;
    if (origin) {
      EXPECT_EQ(origin->text(), *c.origin) << c.text;
    }
  }
}

TEST(WebOrigin, AnotherPortOrSchemeIsAnotherOrigin) {
  auto service = WebOrigin::parse("http://127.0.0.1:4000");
  ASSERT_TRUE(service);
  EXPECT_NE(service, WebOrigin::parse("http://127.0.0.1:4001"));
  EXPECT_NE(service, WebOrigin::parse("https://127.0.0.1:4000"));
  EXPECT_NE(service, WebOrigin::parse("http://localhost:4000"));
  // of drops the path, query, fragment and the default port 443, so the result equals the bare
  // origin.
  EXPECT_EQ(WebOrigin::parse("https://nimbaro.app"),
            WebOrigin::of(*URL::parse("https://nimbaro.app:443/x?y#z")));
  // A URL without a host has no origin.
  EXPECT_FALSE(WebOrigin::of(*URL::parse("mailto:a@b.c")));
}

TEST(WebOrigin, KnowsLoopbackHosts) {
  for (const char* host : {"127.0.0.1", "127.8.9.10", "localhost", "LOCALHOST", "::1", "[::1]"}) {
    EXPECT_TRUE(WebOrigin::isLoopbackHost(host)) << host;
  }
  for (const char* host : {"127.0.0.1.evil.example", "128.0.0.1", "localhost.example", "", "::2"}) {
    EXPECT_FALSE(WebOrigin::isLoopbackHost(host)) << host;
  }
}

}  // namespace
}  // namespace nb
