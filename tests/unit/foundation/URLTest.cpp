/*
 * Checks URL parsing, percent encoding, query and path splitting and reference resolution against
 * fixed tables of inputs and expected outputs. Each test feeds text through URL::parse or
 * URL::parseEncodingInvalidCharacters and reads the result back through accessors such as
 * absoluteString, host, queryItems and pathComponents, so one row pins down both whether text is
 * accepted and how each component is exposed. A parametrised suite covers the component accessors.
 * The plain tests loop over local case arrays and stream the input into every failure message, so
 * the failing row is named. The resolution tests parse a base first and then call resolving on it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.hpp"

namespace nb {
namespace {

using OptString = std::optional<std::string>;

// One row of the component table: the input text and what each accessor must return for it. An
// empty optional means the component is absent, which is not the same as present but empty; a bare
// "?" gives an empty query, not none. path is the decoded path, and encodedPath is the same path
// with its escapes kept.
struct ComponentCase {
  const char* text;
  OptString scheme;
  OptString host;
  std::optional<int> port;
  std::string path;
  std::string encodedPath;
  OptString query;
  OptString fragment;
};

// Parametrised fixture with no state of its own; every row of the Shapes instantiation runs the
// single test below.
class URLComponentsOfParsedText : public testing::TestWithParam<ComponentCase> {};

TEST_P(URLComponentsOfParsedText, ReadsEveryComponent) {
  const ComponentCase& c = GetParam();
  std::optional<URL> url = URL::parse(c.text);
  // ASSERT ends the row here because every accessor below dereferences the optional.
  ASSERT_TRUE(url) << c.text;
  EXPECT_EQ(url->absoluteString(), c.text);
  EXPECT_EQ(url->scheme(), c.scheme);
  EXPECT_EQ(url->host(), c.host);
  EXPECT_EQ(url->port(), c.port);
  EXPECT_EQ(url->path(), c.path);
  EXPECT_EQ(url->percentEncodedPath(), c.encodedPath);
  EXPECT_EQ(url->query(), c.query);
  EXPECT_EQ(url->fragment(), c.fragment);
}

// Shorthand so absent components read as none in the rows; std::nullopt converts to an empty
// optional of any type.
const std::nullopt_t none = std::nullopt;

// Rows to note: path drops a trailing slash ("/news") while percentEncodedPath keeps it
// ("/news/"); "h:" with no digits gives no port; user info is left out of host; host drops the
// brackets of an IP literal; a text starting with "//" has a host but no scheme.
INSTANTIATE_TEST_SUITE_P(
    Shapes, URLComponentsOfParsedText,
    testing::Values(
        ComponentCase{"https://nimbaro.app/stock/NVDA?tab=chart#top", "https", "nimbaro.app", none,
                      "/stock/NVDA", "/stock/NVDA", "tab=chart", "top"},
        ComponentCase{"https://nimbaro.app", "https", "nimbaro.app", none, "", "", none, none},
        ComponentCase{"https://nimbaro.app/", "https", "nimbaro.app", none, "/", "/", none, none},
        ComponentCase{"https://nimbaro.app/news/", "https", "nimbaro.app", none, "/news", "/news/",
                      none, none},
        ComponentCase{"http://127.0.0.1:8080/api/x", "http", "127.0.0.1", 8080, "/api/x", "/api/x",
                      none, none},
        ComponentCase{"http://h:/p", "http", "h", none, "/p", "/p", none, none},
        ComponentCase{"http://[::1]:9/p", "http", "::1", 9, "/p", "/p", none, none},
        ComponentCase{"http://user:pw@host.example/", "http", "host.example", none, "/", "/", none,
                      none},
        ComponentCase{"https://h/?", "https", "h", none, "/", "/", "", none},
        ComponentCase{"https://h/#", "https", "h", none, "/", "/", none, ""},
        ComponentCase{"HTTPS://H/", "HTTPS", "H", none, "/", "/", none, none},
        // Deep links of the application's own scheme.
        ComponentCase{"nimbaro://stock-detail?ticker=NVDA", "nimbaro", "stock-detail", none, "", "",
                      "ticker=NVDA", none},
        ComponentCase{"nimbaro:///intelligence", "nimbaro", "", none, "/intelligence",
                      "/intelligence", none, none},
        ComponentCase{"nimbaro://", "nimbaro", "", none, "", "", none, none},
        ComponentCase{"nimbaro://a/b#c", "nimbaro", "a", none, "/b", "/b", none, "c"},
        // Without an authority.
        ComponentCase{"mailto:a@b.example", "mailto", none, none, "a@b.example", "a@b.example",
                      none, none},
        ComponentCase{"about:blank", "about", none, none, "blank", "blank", none, none},
        // Relative references.
        ComponentCase{"/p/q", none, none, none, "/p/q", "/p/q", none, none},
        ComponentCase{"p?q", none, none, none, "p", "p", "q", none},
        ComponentCase{"?x=1", none, none, none, "", "", "x=1", none},
        ComponentCase{"#frag", none, none, none, "", "", none, "frag"},
        ComponentCase{"//other.example/x", none, "other.example", none, "/x", "/x", none, none},
        // Percent escapes: decoded in host and path, kept in query and fragment.
        ComponentCase{"https://ex%41mple.com/a%20b/%C3%A9?q=%20#%23", "https", "exAmple.com", none,
                      "/a b/\xC3\xA9", "/a%20b/%C3%A9", "q=%20", "%23"},
        ComponentCase{"https://h/a%2F", "https", "h", none, "/a/", "/a%2F", none, none}));

// Every entry must make parse return an empty optional. The groups cover forbidden bytes in the
// path, "%" without two hex digits, ports that are not digits or exceed 65535, schemes not
// starting with a letter, and hosts whose escapes decode to a control or delimiter byte.
TEST(URLParse, RefusesTextThatIsNoURL) {
  const char* invalid[] = {
      "",
      "https://h/a b",       // space
      "https://h/\xC3\xA9",  // raw non-ASCII byte
      "https://h/%",         // bad escapes
      "https://h/%4",
      "https://h/%G1",
      "https://h/?q=%zz",
      "https://h:abc/",  // bad ports
      "https://h:65536/",
      "https://h:-1/",
      "https://h:99999999999999999999/",
      "1http://h/",  // bad schemes
      "+x:y",
      ":nothing",
      "ht tp://h/",
      "https://h/p#a#b",  // "#" inside the fragment
      "https://[::1/",    // bad IP literals
      "https://[zz::1]/",
      "https://[::1]x/",
      "https://a@b@c/",                        // "@" in user info
      "https://evil.example%00.nimbaro.app/",  // hosts decoding to controls or delimiters
      "https://evil.example%2F.nimbaro.app/",
      "https://a%40b.example/",
      "https://a%20b.example/",
      "https://h/<script>",
      "https://h/\"",
      "https://h/a\\b",
      "https://h/{x}",
      "https://h/p?a|b",
  };
  for (const char* text : invalid) {
    EXPECT_FALSE(URL::parse(text)) << text;
  }
  EXPECT_FALSE(URL::parse(std::string_view("https://h/\0x", 12)));
}

// An IP literal is checked as a whole: a NUL must not end the check early and let the bytes
// after it into host().
TEST(URLParse, IPLiteralsHoldOnlyAddressCharacters) {
  using namespace std::string_view_literals;
  // host is the expected host() when the text is accepted, and an empty optional means parse must
  // refuse the text. The sv literals keep embedded NUL bytes inside the views.
  struct Case {
    std::string_view text;
    std::optional<std::string> host;  // none: refused
  } cases[] = {
      {"//[::\0anything]"sv, std::nullopt},
      {"http://[::1\0]/"sv, std::nullopt},
      {"http://[\0::1]/"sv, std::nullopt},
      {"http://[::\0]:80/"sv, std::nullopt},
      {"http://[v1.a\0]/"sv, std::nullopt},
      {"http://[::1 ]/"sv, std::nullopt},
      {"http://[::\t1]/"sv, std::nullopt},
      {"http://[::1%25eth0]/"sv, std::nullopt},  // no zone identifiers
      {"http://[::1]/"sv, "::1"},
      {"//[::]"sv, "::"},
      {"http://[FE80::1]:8080/"sv, "FE80::1"},
      {"http://[::ffff:192.0.2.1]/"sv, "::ffff:192.0.2.1"},
  };
  for (const Case& c : cases) {
    std::optional<URL> url = URL::parse(c.text);
    // The trace carries the full text, NULs included, to any failure in this iteration.
    SCOPED_TRACE(std::string(c.text));
    // Whether the text is accepted must match before host is read; the accepted rows show that
    // host() has no square brackets.
    ASSERT_EQ(url.has_value(), c.host.has_value());
    if (url) {
      EXPECT_EQ(url->host(), c.host);
    }
  }
}

// Each text uses only characters its component allows, so parse must accept it. The texts cover
// sub-delimiters, ":" and "@" in the path, "/" and "?" also in the query and fragment, a
// "v"-prefixed IP literal, an IPv4 tail inside an IPv6 literal, "+", "-" and "." in schemes, and
// ports at both ends of 0..65535.
TEST(URLParse, AcceptsTheFullCharacterSetsOfEachComponent) {
  const char* valid[] = {
      "https://h/-._~!$&'()*+,;=:@",
      "https://h/?-._~!$&'()*+,;=:@/?",
      "https://h/#-._~!$&'()*+,;=:@/?",
      "http://[v7.fe80::1]/",
      "http://[2001:db8::192.0.2.1]/",
      "git+ssh://h/x",
      "x-y.z+w:opaque",
      "https://h:65535/",
      "https://h:0/",
  };
  for (const char* text : valid) {
    EXPECT_TRUE(URL::parse(text)) << text;
  }
}

// parseEncodingInvalidCharacters escapes bytes no URL may hold and then parses, so valid text
// passes through untouched. A "%" without two hex digits after it becomes %25, while "%41" stays.
// Only the first "#" opens the fragment, and later ones become %23. Brackets outside the host
// literal are escaped.
TEST(URLParseEncodingInvalidCharacters, EncodesOnlyWhatNoURLMayHold) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"https://nimbaro.app/stock/NVDA?tab=chart#top",
       "https://nimbaro.app/stock/NVDA?tab=chart#top"},
      {"https://h/search?q=a|b&r={x}^`", "https://h/search?q=a%7Cb&r=%7Bx%7D%5E%60"},
      {"https://h/a b\"<>\\", "https://h/a%20b%22%3C%3E%5C"},
      {"https://h/caf\xC3\xA9", "https://h/caf%C3%A9"},
      {"https://h/100%?x=%41%", "https://h/100%25?x=%41%25"},
      {"https://h/p#a#b", "https://h/p#a%23b"},
      {"http://[::1]:8/x[1]?y=[2]", "http://[::1]:8/x%5B1%5D?y=%5B2%5D"},
      {"/relative path", "/relative%20path"},
  };
  for (const Case& c : cases) {
    std::optional<URL> url = URL::parseEncodingInvalidCharacters(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->absoluteString(), c.expected) << c.text;
  }
  // What stays wrong after encoding is still refused.
  for (const char* text : {"", "1http://h/", "https://h:port/", "https://[zz]/"}) {
    EXPECT_FALSE(URL::parseEncodingInvalidCharacters(text)) << text;
  }
}

// queryItems splits the raw query at every "&", then each piece at its first "=" only. A piece
// without "=" has the value none, and "a=" has an empty value. Names and values are decoded after
// splitting, so %26 and %3D stay inside a value, and "+" is kept as it is. An absent or empty
// query gives no items, "a&&b" yields an empty-named middle item, and the fragment never joins the
// query.
TEST(URLQueryItems, SplitsAtAmpersandThenTheFirstEquals) {
  struct Case {
    const char* text;
    std::vector<URLQueryItem> items;
  } cases[] = {
      {"https://h/", {}},
      {"https://h/?", {}},
      {"https://h/?ticker=NVDA", {{"ticker", "NVDA"}}},
      {"https://h/?a", {{"a", none}}},
      {"https://h/?a=", {{"a", ""}}},
      {"https://h/?a=b=c", {{"a", "b=c"}}},
      {"https://h/?a=1&b&c=", {{"a", "1"}, {"b", none}, {"c", ""}}},
      {"https://h/?a&&b", {{"a", none}, {"", none}, {"b", none}}},
      {"https://h/?q=a+b", {{"q", "a+b"}}},                // "+" is no space
      {"https://h/?q=a%20b%26c%3Dd", {{"q", "a b&c=d"}}},  // escapes decoded after splitting
      {"https://h/?n%C3%A9=%E2%9C%93", {{"n\xC3\xA9", "\xE2\x9C\x93"}}},
      {"https://h/?x=1#y=2", {{"x", "1"}}},
  };
  for (const Case& c : cases) {
    std::optional<URL> url = URL::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->queryItems(), c.items) << c.text;
  }
}

// pathComponents splits on "/", drops the empty pieces left by leading, trailing or doubled
// slashes, and decodes each piece afterwards. That is why "c%2Fd" becomes the single component
// "c/d" rather than two. Relative paths split the same way.
TEST(URLPathComponents, AreDecodedWithEmptyPiecesDropped) {
  struct Case {
    const char* text;
    std::vector<std::string> parts;
  } cases[] = {
      {"https://h", {}},
      {"https://h/", {}},
      {"https://h/stock/NVDA/", {"stock", "NVDA"}},
      {"https://h//a///b", {"a", "b"}},
      {"https://h/a%20b/c%2Fd", {"a b", "c/d"}},
      {"rel/x", {"rel", "x"}},
  };
  for (const Case& c : cases) {
    std::optional<URL> url = URL::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->pathComponents(), c.parts) << c.text;
  }
}

// The reference resolution examples of RFC 3986 section 5.4, against its base URL.
TEST(URLResolving, FollowsTheStandardExamples) {
  // The base has the path /b/c/d;p and the query q. Each expected string below includes
  // dot-segment removal, and surplus ".." segments stop at the root instead of failing.
  std::optional<URL> base = URL::parse("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  struct Case {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      // Abnormal examples.
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const Case& c : cases) {
    // A reference with its own scheme, as in "g:h" and "http:g", is returned as it is and is not
    // merged with the base.
    std::optional<URL> resolved = base->resolving(c.reference);
    ASSERT_TRUE(resolved) << c.reference;
    EXPECT_EQ(resolved->absoluteString(), c.expected) << c.reference;
  }
}

// A base without a path gets a "/" before a relative path reference, but a query-only reference
// leaves the path empty. Resolving "" keeps the base and drops its fragment. A relative base
// cannot resolve a relative reference and gives none, but an absolute reference needs no base;
// text that fails to parse, such as "a b", also gives none.
TEST(URLResolving, HandlesBasesWithoutPathAndRefusesWhatCannotResolve) {
  std::optional<URL> noPath = URL::parse("https://nimbaro.app");
  ASSERT_TRUE(noPath);
  EXPECT_EQ(noPath->resolving("stock/NVDA")->absoluteString(), "https://nimbaro.app/stock/NVDA");
  EXPECT_EQ(noPath->resolving("?tab=x")->absoluteString(), "https://nimbaro.app?tab=x");

  std::optional<URL> withFragment = URL::parse("https://h/a#old");
  ASSERT_TRUE(withFragment);
  EXPECT_EQ(withFragment->resolving("")->absoluteString(), "https://h/a");

  EXPECT_FALSE(noPath->resolving("a b"));
  std::optional<URL> relative = URL::parse("/only/a/path");
  ASSERT_TRUE(relative);
  EXPECT_FALSE(relative->resolving("x"));
  EXPECT_EQ(relative->resolving("https://h/x")->absoluteString(), "https://h/x");
}

TEST(URLResolving, NeverTurnsAPathIntoAnAuthority) {
  // "a:/.//x" has no authority; removing "." must not leave "a://x".
  std::optional<URL> base = URL::parse("a:/b");
  ASSERT_TRUE(base);
  std::optional<URL> resolved = base->resolving("/.//x");
  ASSERT_TRUE(resolved);
  EXPECT_FALSE(resolved->host());
  EXPECT_EQ(resolved->absoluteString(), "a:/.//x");  // "/./" keeps the path a path
}

// percentEncode escapes space, "/", "%" and non-ASCII bytes one byte at a time, while letters and
// "~" stay, unless the second argument lists a byte as allowed. Passing NUL as both the input and
// the allowed set still yields %00, so NUL is always escaped.
TEST(PercentEncoding, EncodesEveryByteOutsideTheAllowedSet) {
  EXPECT_EQ(percentEncode("a b/c~"), "a%20b%2Fc~");
  EXPECT_EQ(percentEncode("a b/c", "/"), "a%20b/c");
  EXPECT_EQ(percentEncode("\xC3\xA9%"), "%C3%A9%25");
  EXPECT_EQ(percentEncode(std::string_view("\0", 1), std::string_view("\0", 1)), "%00");

  // percentDecode accepts hex in either case and leaves "+" as it is. It returns none when a "%"
  // lacks two following hex digits, including an escape cut short at the end of the text.
  EXPECT_EQ(percentDecode("a%20b%2f%C3%A9"), "a b/\xC3\xA9");
  EXPECT_EQ(percentDecode("plain+text"), "plain+text");
  for (const char* bad : {"%", "%2", "%zz", "a%2"}) {
    EXPECT_FALSE(percentDecode(bad)) << bad;
  }
}

}  // namespace
}  // namespace nb
