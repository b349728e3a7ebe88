/*
 * Tests URLComponents, which splits URL text into scheme, user info, host, port, path, query and
 * fragment and builds text or a URL back from them. Host and path are held decoded and are
 * percent-encoded again on output. Query and fragment are held encoded, with setters that encode
 * decoded values. Parsing and then calling string() must give the input back unchanged, and a
 * change to one part must leave the others as parsed. Components that cannot form a URL must give
 * neither a URL nor text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URLComponents.hpp"

namespace nb {
namespace {

TEST(URLComponentsRoundTrip, KeepsTheTextOfOrdinaryURLs) {
  const char* texts[] = {
      "https://nimbaro.app/stock/NVDA?tab=chart#top",
      "https://nimbaro.app",
      "https://nimbaro.app/",
      "http://127.0.0.1:8080/api/data/signals-overlay?type=stocks",
      "http://user:pw@h.example:81/p",
      "http://[::1]:9/p",
      "nimbaro://stock-detail?ticker=NVDA",
      "nimbaro:///intelligence",
      "nimbaro://",
      "mailto:a@b.example",
      "https://h/a%20b/%7e%2F?q=%20+x#f%23",
      "https://ex%41mple.com/",
      "https://h/?",
      "https://h/#",
      "/relative/path?x",
  };
  for (const char* text : texts) {
    std::optional<URLComponents> c = URLComponents::parse(text);
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(c->string(), text) << text;
  }
  // A raw space in the path makes parse give nothing; it is not encoded.
  EXPECT_FALSE(URLComponents::parse("https://h/a b"));
}

TEST(URLComponentsRoundTrip, ReadsDecodedHostAndPath) {
  std::optional<URLComponents> c = URLComponents::parse("https://ex%41mple.com/a%20b/");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->scheme, "https");
  // %41 decodes to an upper-case A, and the rest of the host keeps its case.
  EXPECT_EQ(c->host, "exAmple.com");
  EXPECT_EQ(c->path, "/a b/");  // the trailing "/" stays in components
  EXPECT_FALSE(c->port);
  EXPECT_FALSE(c->percentEncodedQuery);
}

TEST(URLComponentsBuild, EncodesChangedHostAndPath) {
  std::optional<URLComponents> c = URLComponents::parse("https://nimbaro.app/old%2Fpath?x=1");
  ASSERT_TRUE(c);
  c->path = "/a b/\xC3\xA9?#%";
  c->host = "h\xC3\xA9";
  // The new path's ?, # and % become %3F, %23 and %25 so they stay part of the path. é becomes its
  // two UTF-8 bytes, %C3%A9, and the parsed query x=1 is kept.
  EXPECT_EQ(c->string(), "https://h%C3%A9/a%20b/%C3%A9%3F%23%25?x=1");

  URLComponents fresh;
  fresh.scheme = "http";
  fresh.host = "::1";
  fresh.port = 8080;
  fresh.path = "/";
  // An IPv6 host is held without brackets and gets them only when written.
  EXPECT_EQ(fresh.string(), "http://[::1]:8080/");
}

TEST(URLComponentsBuild, ReplacesTheBasePathAsTheServiceClientDoes) {
  std::optional<URLComponents> c = URLComponents::parse("http://127.0.0.1:5123/base");
  ASSERT_TRUE(c);
  // The new path replaces /base entirely; it is not appended to it.
  c->path = "/api/watchlists";
  c->setQueryItems(std::vector<URLQueryItem>{{"user_id", "user_2x"}});
  EXPECT_EQ(c->string(), "http://127.0.0.1:5123/api/watchlists?user_id=user_2x");
}

TEST(URLComponentsQueryItems, EncodeSeparatorsInNamesAndValues) {
  struct Case {
    std::vector<URLQueryItem> items;
    const char* query;
  } cases[] = {
      {{}, ""},
      {{{"flag", std::nullopt}}, "flag"},
      {{{"flag", ""}}, "flag="},
      {{{"ticker", "NVDA"}, {"type", "stocks"}}, "ticker=NVDA&type=stocks"},
      {{{"q", "a b"}}, "q=a%20b"},
      {{{"q", "a&b=c+d#e"}}, "q=a%26b%3Dc%2Bd%23e"},
      {{{"k&=", "v"}}, "k%26%3D=v"},
      {{{"q", "a/b?c:d@e"}}, "q=a/b?c:d@e"},
      {{{"q", "50%"}}, "q=50%25"},
      {{{"q", "\xC3\xA9"}}, "q=%C3%A9"},
  };
  // Names and values have &, = and + encoded because they would split the query, and # because it
  // would end it; /, ?, : and @ stay as they are. An item without a value is written with no =
  // sign, and an empty list gives an empty query rather than an absent one.
  for (const Case& c : cases) {
    URLComponents components;
    components.scheme = "https";
    components.host = "h";
    components.path = "/";
    components.setQueryItems(c.items);
    EXPECT_EQ(components.percentEncodedQuery, c.query) << c.query;
    // Reading them back gives the same items.
    EXPECT_EQ(components.queryItems(), c.items) << c.query;
    // The URL built from the components must read the same items back, not only the components
    // themselves.
    std::optional<URL> url = components.url();
    ASSERT_TRUE(url) << c.query;
    EXPECT_EQ(url->queryItems(), c.items) << c.query;
  }

  URLComponents components;
  components.percentEncodedQuery = "x=1";
  // Setting no items removes the query altogether, unlike setting an empty list.
  components.setQueryItems(std::nullopt);
  EXPECT_FALSE(components.percentEncodedQuery);
  EXPECT_FALSE(components.queryItems());
}

TEST(URLComponentsFragment, IsEncodedWhenSetDecoded) {
  URLComponents c;
  c.scheme = "https";
  c.host = "h";
  // Space and # are encoded in the fragment, but / and ? are left as they are.
  c.setFragment("a b#c/?");
  EXPECT_EQ(c.percentEncodedFragment, "a%20b%23c/?");
  EXPECT_EQ(c.string(), "https://h#a%20b%23c/?");
  c.setFragment(std::nullopt);
  EXPECT_EQ(c.string(), "https://h");
}

TEST(URLComponentsBuild, GivesNoURLForComponentsThatFormNone) {
  struct Case {
    const char* what;
    URLComponents components;
  };
  auto make = [](auto change) {
    URLComponents c;
    c.scheme = "https";
    c.host = "h";
    c.path = "/p";
    change(c);
    return c;
  };
  Case cases[] = {
      {"host with relative path", make([](URLComponents& c) { c.path = "p"; })},
      {"invalid scheme", make([](URLComponents& c) { c.scheme = "1http"; })},
      {"empty scheme", make([](URLComponents& c) { c.scheme = ""; })},
      {"scheme with space", make([](URLComponents& c) { c.scheme = "ht tp"; })},
      {"port without host", make([](URLComponents& c) { c.host.reset(), c.port = 80; })},
      {"negative port", make([](URLComponents& c) { c.port = -1; })},
      {"port too large", make([](URLComponents& c) { c.port = 65536; })},
      {"path like an authority", make([](URLComponents& c) { c.host.reset(), c.path = "//x"; })},
      {"colon in first segment without scheme",
       make([](URLComponents& c) { c.scheme.reset(), c.host.reset(), c.path = "a:b"; })},
      {"bad encoded query", make([](URLComponents& c) { c.percentEncodedQuery = "a b"; })},
      {"bad escape in query", make([](URLComponents& c) { c.percentEncodedQuery = "%zz"; })},
      {"hash in query", make([](URLComponents& c) { c.percentEncodedQuery = "a#b"; })},
      {"bad encoded fragment", make([](URLComponents& c) { c.percentEncodedFragment = "a#b"; })},
      {"bad user info", make([](URLComponents& c) { c.percentEncodedUserInfo = "a@b"; })},
      {"bad IP literal", make([](URLComponents& c) { c.host = "::zz"; })},
      {"host holding a path", make([](URLComponents& c) { c.host = "evil.example/x"; })},
      {"host holding a NUL",
       make([](URLComponents& c) { c.host = std::string("evil\0.example", 13); })},
      {"nothing at all", URLComponents{}},
  };
  for (const Case& c : cases) {
    // Both url() and string() must give nothing for such components.
    EXPECT_FALSE(c.components.url()) << c.what;
    EXPECT_FALSE(c.components.string()) << c.what;
  }
  // The same shapes, made valid, do form URLs.
  EXPECT_EQ(make([](URLComponents& c) { c.path = ""; }).string(), "https://h");
  // An empty host still writes the // authority marker, while an absent host drops it, giving
  // https:/p.
  EXPECT_EQ(make([](URLComponents& c) { c.host = ""; }).string(), "https:///p");
  EXPECT_EQ(make([](URLComponents& c) { c.host.reset(); }).string(), "https:/p");
}

TEST(URLComponentsBuild, MakesServicePagesFromDeepLinks) {
  // The shape of the deep-link handler: host and path of the link become the page's path.
  struct Case {
    const char* link;
    const char* page;
  } cases[] = {
      {"nimbaro://stock-detail?ticker=NVDA", "https://nimbaro.app/stock-detail?ticker=NVDA"},
      {"nimbaro://a/b#c", "https://nimbaro.app/a/b#c"},
      {"nimbaro://", "https://nimbaro.app/"},
  };
  for (const Case& c : cases) {
    std::optional<URL> link = URL::parse(c.link);
    ASSERT_TRUE(link);
    std::string path;
    if (!link->host().value_or("").empty()) path = "/" + *link->host();
    path += link->path();
    URLComponents page;
    page.scheme = "https";
    page.host = "nimbaro.app";
    page.path = path.empty() ? "/" : path;
    // Query and fragment are copied in their encoded form, so nothing is encoded twice.
    page.percentEncodedQuery = link->query();
    page.percentEncodedFragment = link->fragment();
    EXPECT_EQ(page.string(), c.page) << c.link;
  }
}

}  // namespace
}  // namespace nb
