/*
 * Tests Workspace's recording mode and its rules for what may go to the desktop. A Recording
 * captures opens instead of launching them, and nested recordings send each open to the innermost
 * one still alive. openFile refuses missing and relative paths. canHandOver accepts only
 * well-formed http, https and mailto addresses.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/Workspace.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

TEST(Workspace, RecordsInsteadOfLaunchingWhileRecording) {
  test::TempDir dir("nb-workspace");
  auto file = (dir.path() / "report.csv").string();
  // The file has to exist on disk, since openFile refuses missing paths.
  std::ofstream(file) << "a,b\n";

  Workspace::Recording outer;
  {
    Workspace::Recording inner;
    EXPECT_TRUE(Workspace::shared().openURL(*URL::parse("https://example.com/privacy-policy")));
    EXPECT_TRUE(Workspace::shared().openFile(file));
    EXPECT_EQ(inner.opened(),
              (std::vector<Workspace::Opened>{
                  {Workspace::Opened::Kind::url, "https://example.com/privacy-policy"},
                  {Workspace::Opened::Kind::file, file}}));
  }
  // The inner recording ended with its scope, so opens made during it were not copied to outer,
  // and the next open falls back to outer.
  EXPECT_TRUE(outer.opened().empty()) << "the innermost recording sees the opens";
  EXPECT_TRUE(Workspace::shared().openURL(*URL::parse("mailto:a@b.c")));
  EXPECT_EQ(outer.opened().size(), 1u);
}

TEST(Workspace, MissingOrRelativeFilesAreNotOpened) {
  Workspace::Recording recording;
  EXPECT_FALSE(Workspace::shared().openFile("/no/such/file.bin"));
  // A relative path is refused just like a missing absolute one, and neither reaches the
  // recording.
  EXPECT_FALSE(Workspace::shared().openFile("relative.txt"));
  EXPECT_TRUE(recording.opened().empty());
}

TEST(Workspace, HandsOverOnlyWellFormedWebAndMailAddresses) {
  struct Case {
    const char* text;
    bool handedOver;
  };
  // A mailto address needs a recipient, either after the colon or in a to field of any case. A web
  // address needs two slashes, a host, a port in range and a host whose encoded bytes GLib's
  // parser accepts. Every other scheme is refused.
  const Case cases[] = {
      {"https://example.org/a?b#c", true},
      {"HTTP://example.org", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:someone@example.org", true},
      {"MAILTO:someone@example.org?subject=Hi", true},
      {"mailto:", false},
      {"https:no-slashes", false},
      {"http:/example.org/", false},
      {"http:///path-without-host", false},
      {"ssh://host.example/", false},
      {"smb://server/share", false},
      {"file:///etc/passwd", false},
      {"data:text/html,x", false},
      {"foo:bar", false},
      {"javascript:alert(1)", false},
      {"nimbaro://stock-detail?ticker=NVDA", false},
      // Found by fuzzing: no recipient, and a host GLib's parser refuses.
      {"mailto:?subject=x", false},
      {"mailto:?subject=x&cc=a@b.c", false},
      {"mailto:#a@b.c", false},
      {"mailto:?to=a@b.c&subject=x", true},
      {"mailto:?subject=x&To=a@b.c", true},
      {"HTTP://.%BAM", false},
      {"https://%FF.example.org/", false},
      {"https://example.org:99999/", false},
      // Encoded bytes in the path or query are the page's business, not GLib's.
      {"https://example.org/a?x=%FF", true},
      {"https://%E2%82%AC.example.org/", true},
  };
  for (const auto& c : cases) {
    auto url = URL::parseEncodingInvalidCharacters(c.text);
    // Text that URL cannot parse at all is counted as not handed over.
    if (!url) {
      EXPECT_FALSE(c.handedOver) << c.text << " does not even parse";
      continue;
    }
    EXPECT_EQ(Workspace::canHandOver(*url), c.handedOver) << c.text;
  }
  // The engine's lenient form of a backslash for a slash never leaves as it is.
  if (auto url = URL::parseEncodingInvalidCharacters("http:/\\example.org/")) {
    EXPECT_FALSE(Workspace::canHandOver(*url)) << url->absoluteString();
  }
}

}  // namespace
}  // namespace nb
