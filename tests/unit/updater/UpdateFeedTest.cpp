/*
 * Tests UpdateFeed: parse turns a feed document into UpdateItem values and refuses bad ones with
 * an UpdateFeed::Error, newest picks the highest version, and isAllowedURL decides which feed
 * addresses may be fetched. The helpers build feed text from small parts, so each case changes
 * just one field of an otherwise valid release. feedRefusal turns a refusal into its message text,
 * so that the cases can check the reason it gives. The refusal messages must number the release,
 * quote the bad value escaped as valid UTF-8, and cut long values short.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Text.hpp"
#include "platform/updater/UpdateFeed.hpp"

namespace nb {
namespace {

// A 64-digit hex digest has the length the sha256 check wants, so releases built with it fail only
// on the field that a case changes.
const std::string kSha(64, 'a');

// extra is pasted in raw after the sha256 attribute, so it must begin with a space; url lets a
// case replace the download address.
std::string release(const std::string& version, const std::string& build,
                    const std::string& url = "https://downloads.example.com/Nimbaro.tar.gz",
                    const std::string& extra = "") {
  return "<release><version>" + version + "</version><build>" + build + "</build><download url=\"" +
         url + "\" sha256=\"" + kSha + "\"" + extra + "/></release>";
}

// An empty body gives a well-formed feed that holds no releases.
std::string feed(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed>" + body + "</feed>";
}

// The message parse() refuses `xml` with; empty, and a test failure, when it accepts it.
std::string feedRefusal(const std::string& xml) {
  try {
    UpdateFeed::parse(xml);
    // ADD_FAILURE does not stop the test, so control falls through to the empty return, and the
    // caller's search for a reason then fails as well.
    ADD_FAILURE() << "accepted";
  } catch (const UpdateFeed::Error& e) {
    return e.what();
  }
  return {};
}

TEST(UpdateFeedTest, ReadsEveryReleaseAndPicksTheNewest) {
  // The first release has spaces around its version, an upper-case digest and a length; the other
  // two releases compare 2.10 with 2.9.
  const std::string xml = feed(
      "<release>\n  <version> 2.1.0 </version>\n  <build>57</build>\n"
      "  <releaseNotes>https://example.com/notes/2.1.0</releaseNotes>\n"
      "  <download url=\"https://downloads.example.com/Nimbaro-2.1.0.tar.gz\" sha256=\"" +
      std::string(64, 'F') + "\" length=\"1234\"/>\n</release>" + release("2.10", "3") +
      release("2.9", "99"));
  const std::vector<UpdateItem> items = UpdateFeed::parse(xml);
  ASSERT_EQ(items.size(), 3u);
  const UpdateItem& first = items[0];
  // The spaces around 2.1.0 are trimmed, and description joins the version and build as "version
  // (build)".
  EXPECT_EQ(first.version.description(), "2.1.0 (57)");
  ASSERT_TRUE(first.releaseNotesURL);
  EXPECT_EQ(first.releaseNotesURL->absoluteString(), "https://example.com/notes/2.1.0");
  EXPECT_EQ(first.downloadURL.absoluteString(),
            "https://downloads.example.com/Nimbaro-2.1.0.tar.gz");
  EXPECT_EQ(first.sha256, std::string(64, 'f'));  // kept in lower case
  EXPECT_EQ(first.length, 1234u);
  EXPECT_FALSE(items[1].releaseNotesURL);
  // release() writes no length attribute, so length stays empty.
  EXPECT_FALSE(items[1].length);

  // Versions compare by their numeric parts: 2.10 beats 2.9 even though "2.9" sorts later as text,
  // and build 99 does not outrank a higher version.
  EXPECT_EQ(UpdateFeed::newest(items)->version.description(), "2.10 (3)");
  EXPECT_FALSE(UpdateFeed::newest({}));
}

TEST(UpdateFeedTest, AFeedWithoutReleasesIsValid) {
  EXPECT_TRUE(UpdateFeed::parse(feed("")).empty());
  // A self-closing root element is accepted as well.
  EXPECT_TRUE(UpdateFeed::parse("<feed/>").empty());
}

TEST(UpdateFeedTest, RefusesBadDocumentsWithAReason) {
  struct Case {
    const char* name;
    std::string xml;
    const char* reason;  // part of the message
  };
  // Each case checks only that the message contains its fragment; the checksum must be exactly 64
  // hex digits, and the release notes must use https too.
  const Case cases[] = {
      {"empty", "", "not well-formed"},
      {"not XML", "{\"version\": \"2.0\"}", "not well-formed"},
      {"unclosed", "<feed><release><version>2.0</version>", "not well-formed"},
      {"truncated attribute", "<feed><release><download url=\"https://x", "not well-formed"},
      {"other root", "<rss><channel/></rss>", "root"},
      {"no version", feed("<release><build>1</build></release>"), "bad version"},
      {"bad version", feed(release("2.x", "1")), "bad version"},
      {"bad build", feed(release("2.0", "one")), "bad version"},
      {"no download", feed("<release><version>2</version><build>1</build></release>"),
       "no <download>"},
      {"plain http", feed(release("2.0", "1", "http://downloads.example.com/N.tar.gz")), "https"},
      {"other scheme", feed(release("2.0", "1", "file:///tmp/N.tar.gz")), "https"},
      {"not a URL", feed(release("2.0", "1", "downloads example")), "https"},
      {"short checksum",
       feed("<release><version>2</version><build>1</build><download "
            "url=\"https://e.com/a\" sha256=\"abc\"/></release>"),
       "sha256"},
      {"non-hex checksum",
       feed("<release><version>2</version><build>1</build><download url=\"https://e.com/a\" "
            "sha256=\"" +
            std::string(64, 'g') + "\"/></release>"),
       "sha256"},
      {"bad length", feed(release("2.0", "1", "https://e.com/a", " length=\"12kb\"")), "length"},
      {"http release notes",
       feed("<release><version>2</version><build>1</build><releaseNotes>http://e.com/n"
            "</releaseNotes><download url=\"https://e.com/a\" sha256=\"" +
            kSha + "\"/></release>"),
       "release notes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = feedRefusal(c.xml);
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

// A feed in another encoding, or broken, still gets a message that is UTF-8: what it quotes
// of the feed is escaped byte by byte, and long values are cut.
TEST(UpdateFeedTest, MessagesQuoteTheFeedEscapedAndAlwaysAsUTF8) {
  struct Case {
    const char* name;
    std::string xml;
    const char* message;
  };
  // Releases are counted from 1. In the length case, &quot; is first decoded to a quote, so the
  // value 1, 0x01, quote, backslash is quoted as 1\x01\"\\. In the broken sequence, \xC3 and \xFF
  // are escaped while "(" stays as it is.
  const Case cases[] = {
      {"Latin-1 version", feed(release("2.0\xe9", "1")),
       "release 1: bad version \"2.0\\xE9\" or build \"1\""},
      {"broken sequence in the URL", feed(release("2.0", "1", "https://e.com/\xc3\x28\xff")),
       "release 1: download url is not an https address: \"https://e.com/\\xC3(\\xFF\""},
      {"control characters and quotes in the length",
       feed(release("2.0", "1", "https://e.com/a", " length=\"1\x01&quot;\\\"")),
       "release 1: length is not a number: \"1\\x01\\\"\\\\\""},
      {"well-formed characters stay", feed(release("2.0", "zwei\xc3\xa9")),
       "release 1: bad version \"2.0\" or build \"zwei\xc3\xa9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = feedRefusal(c.xml);
    EXPECT_TRUE(text::isValidUTF8(message)) << message;
    EXPECT_EQ(message, c.message);
  }
  // A value of a megabyte is quoted in a few hundred bytes.
  const std::string message = feedRefusal(feed(release(std::string(1 << 20, '\xff'), "1")));
  EXPECT_TRUE(text::isValidUTF8(message));
  EXPECT_LT(message.size(), 600u);
  EXPECT_NE(message.find("\u2026\""), std::string::npos);
}

TEST(UpdateFeedTest, TheSignatureRidesOnTheDownloadAndMayBeMissing) {
  // edSignature is passed through as text from the download element; it is not decoded here.
  const auto items = UpdateFeed::parse(
      feed(release("2.0", "1", "https://e.com/a", " edSignature=\"c2lnbmF0dXJl\"") +
           release("2.1", "1")));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].edSignature, "c2lnbmF0dXJl");
  EXPECT_FALSE(items[1].edSignature);
}

TEST(UpdateFeedTest, AllowsPlainHTTPOnlyOnLoopbackHosts) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://updates.example.com/feed.xml", true},
      {"HTTPS://updates.example.com/feed.xml", true},
      {"http://updates.example.com/feed.xml", false},
      {"http://127.0.0.1:8080/feed.xml", true},
      {"http://127.1.2.3/feed.xml", true},
      {"http://localhost/feed.xml", true},
      {"http://[::1]:99/feed.xml", true},
      {"http://127.0.0.1.example.com/feed.xml", false},
      {"ftp://updates.example.com/feed.xml", false},
      {"file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url = URL::parse(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(UpdateFeed::isAllowedURL(*url), c.allowed);
  }
}

}  // namespace
}  // namespace nb
