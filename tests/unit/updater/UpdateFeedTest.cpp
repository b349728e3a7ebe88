#include <gtest/gtest.h>

#include <string>

#include "platform/updater/UpdateFeed.hpp"

namespace nb {
namespace {

const std::string kSha(64, 'a');

std::string release(const std::string& version, const std::string& build,
                    const std::string& url = "https://downloads.example.com/Nimbaro.tar.gz",
                    const std::string& extra = "") {
  return "<release><version>" + version + "</version><build>" + build + "</build><download url=\"" +
         url + "\" sha256=\"" + kSha + "\"" + extra + "/></release>";
}

std::string feed(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed>" + body + "</feed>";
}

TEST(UpdateFeedTest, ReadsEveryReleaseAndPicksTheNewest) {
  const std::string xml = feed(
      "<release>\n  <version> 2.1.0 </version>\n  <build>57</build>\n"
      "  <releaseNotes>https://example.com/notes/2.1.0</releaseNotes>\n"
      "  <download url=\"https://downloads.example.com/Nimbaro-2.1.0.tar.gz\" sha256=\"" +
      std::string(64, 'F') + "\" length=\"1234\"/>\n</release>" + release("2.10", "3") +
      release("2.9", "99"));
  const std::vector<UpdateItem> items = UpdateFeed::parse(xml);
  ASSERT_EQ(items.size(), 3u);
  const UpdateItem& first = items[0];
  EXPECT_EQ(first.version.description(), "2.1.0 (57)");
  ASSERT_TRUE(first.releaseNotesURL);
  EXPECT_EQ(first.releaseNotesURL->absoluteString(), "https://example.com/notes/2.1.0");
  EXPECT_EQ(first.downloadURL.absoluteString(),
            "https://downloads.example.com/Nimbaro-2.1.0.tar.gz");
  EXPECT_EQ(first.sha256, std::string(64, 'f'));  // kept in lower case
  EXPECT_EQ(first.length, 1234u);
  EXPECT_FALSE(items[1].releaseNotesURL);
  EXPECT_FALSE(items[1].length);

  EXPECT_EQ(UpdateFeed::newest(items)->version.description(), "2.10 (3)");
  EXPECT_FALSE(UpdateFeed::newest({}));
}

TEST(UpdateFeedTest, AFeedWithoutReleasesIsValid) {
  EXPECT_TRUE(UpdateFeed::parse(feed("")).empty());
  EXPECT_TRUE(UpdateFeed::parse("<feed/>").empty());
}

TEST(UpdateFeedTest, RefusesBadDocumentsWithAReason) {
  struct Case {
    const char* name;
    std::string xml;
    const char* reason;  // part of the message
  };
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
    try {
      UpdateFeed::parse(c.xml);
      ADD_FAILURE() << "accepted";
    } catch (const UpdateFeed::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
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
