/*
 * Checks the fixed texts and lookups behind the settings panes: version lines and the feed host
 * read from a bundle info dictionary, the last-checked date text, the About links, the General
 * pane's theme and tab rows, and the settings tabs' order and minimum size. Most tests are case
 * tables run in a loop, with SCOPED_TRACE naming the row so a failure reports which case broke
 * while the remaining rows still run.
 */
#include <gtest/gtest.h>

#include <string>

#include "Nimbaro/shell/AboutSettingsModel.hpp"
#include "Nimbaro/shell/BundleInfo.hpp"
#include "Nimbaro/shell/GeneralSettingsModel.hpp"
#include "Nimbaro/shell/SettingsScene.hpp"
#include "Nimbaro/shell/UpdaterSettingsModel.hpp"

namespace nb {
namespace {

using Dict = BundleInfo::Dictionary;

TEST(SettingsPaneTextsTest, VersionTextsUseAQuestionMarkForMissingOrNonTextValues) {
  struct Case {
    const char* name;
    BundleInfo info;
    const char* updates;  // the Updates pane's text
    const char* about;    // the About pane's version line
  };
  // A value stored under the right key but not as a string is treated like an absent key or no
  // dictionary at all: that part prints as "?".
  const Case cases[] = {
      {"both text",
       BundleInfo(Dict{{"CFBundleShortVersionString", std::string("3.0")},
                       {"CFBundleVersion", std::string("57")}}),
       "3.0 (build 57)", "Version 3.0 (Build 57)"},
      {"build stored as a number",
       BundleInfo(Dict{{"CFBundleShortVersionString", std::string("3.0")},
                       {"CFBundleVersion", std::int64_t{57}}}),
       "3.0 (build ?)", "Version 3.0 (Build ?)"},
      {"version missing", BundleInfo(Dict{{"CFBundleVersion", std::string("9")}}), "? (build 9)",
       "Version ? (Build 9)"},
      {"empty dictionary", BundleInfo(Dict{}), "? (build ?)", "Version ? (Build ?)"},
      {"no dictionary", BundleInfo(), "? (build ?)", "Version ? (Build ?)"},
  };
  // Both panes read the same info, so each row pins the Updates text and the About line together.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UpdaterSettingsModel::versionString(c.info), c.updates);
    EXPECT_EQ(AboutSettingsModel::versionLine(c.info), c.about);
  }
}

TEST(SettingsPaneTextsTest, FeedDescriptionIsTheFeedHostOrTheFallback) {
  struct Case {
    const char* name;
    BundleInfo info;
    const char* expected;
  };
  // Only the host is kept, with scheme, port, path and query dropped. A value that is not a
  // string, does not parse as a URL or has no host gives the fallback text.
  const Case cases[] = {
      {"https feed",
       BundleInfo(Dict{{"SUFeedURL", std::string("https://updates.nimbaro.com/feed.xml")}}),
       "updates.nimbaro.com"},
      {"port and path dropped",
       BundleInfo(Dict{{"SUFeedURL", std::string("http://127.0.0.1:8123/updates/feed.xml?x=1")}}),
       "127.0.0.1"},
      {"no value", BundleInfo(Dict{}), "the Nimbaro update feed"},
      {"no dictionary", BundleInfo(), "the Nimbaro update feed"},
      {"not text", BundleInfo(Dict{{"SUFeedURL", true}}), "the Nimbaro update feed"},
      {"not a URL", BundleInfo(Dict{{"SUFeedURL", std::string("not a url")}}),
       "the Nimbaro update feed"},
      {"no host", BundleInfo(Dict{{"SUFeedURL", std::string("file:///tmp/feed.xml")}}),
       "the Nimbaro update feed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UpdaterSettingsModel::feedDescription(c.info), c.expected);
  }
  // The caption embeds the feed description; with no dictionary that is the fallback text.
  EXPECT_EQ(UpdaterSettingsModel::scheduleCaption(BundleInfo()),
            "Nimbaro Updater checks the Nimbaro update feed roughly every hour while the app is "
            "running and prompts you when a new build is available.");
}

TEST(SettingsPaneTextsTest, LastCheckedIsNeverOrTheMediumDateAndShortTime) {
  // No date means no check has happened yet.
  EXPECT_EQ(UpdaterSettingsModel::lastCheckedText(std::nullopt),
            "Never (will check shortly after launch)");
  // 2025-06-15 15:06:40 UTC
  const std::string text =
      UpdaterSettingsModel::lastCheckedText(Date(1'750'000'000.0), "en_US", "UTC");
  EXPECT_NE(text.find("Jun 15, 2025"), std::string::npos) << text;
  EXPECT_NE(text.find("3:06"), std::string::npos) << text;
  EXPECT_NE(text.find("PM"), std::string::npos) << text;
  // The time zone is applied, not assumed.
  const std::string tokyo =
      UpdaterSettingsModel::lastCheckedText(Date(1'750'000'000.0), "en_US", "Asia/Tokyo");
  EXPECT_NE(tokyo.find("Jun 16, 2025"), std::string::npos) << tokyo;
}

TEST(SettingsPaneTextsTest, ManualCheckCaptionBoldsTheMenuPath) {
  EXPECT_EQ(UpdaterSettingsModel::manualCheckCaptionPangoMarkup(),
            "Bypasses the once-per-hour schedule. Same path as <b>Nimbaro → Check for "
            "Updates…</b> in the menu bar.");
}

TEST(SettingsPaneTextsTest, AboutTextsAndLinks) {
  const BundleInfo info(Dict{{"NSHumanReadableCopyright", std::string("© 2026 Nimbaro")}});
  EXPECT_EQ(AboutSettingsModel::copyrightText(info), "© 2026 Nimbaro");
  EXPECT_EQ(AboutSettingsModel::copyrightText(BundleInfo()), "");

  // Links are stored relative and resolved against a base, so the same titles work for any base
  // URL.
  const auto& links = AboutSettingsModel::links();
  ASSERT_EQ(links.size(), 3u);
  const char* expected[] = {"https://nimbaro.example/contact",
                            "https://nimbaro.example/privacy-policy",
                            "https://nimbaro.example/terms-of-use"};
  for (std::size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(links[i].title);
    auto url = AboutSettingsModel::linkURL(links[i], "https://nimbaro.example/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), expected[i]);
  }
  EXPECT_EQ(links[0].title, "Documentation & Support");
  // An empty or unparseable base yields no URL rather than a relative one.
  EXPECT_FALSE(AboutSettingsModel::linkURL(links[0], ""));
  EXPECT_FALSE(AboutSettingsModel::linkURL(links[0], "not a base"));
}

TEST(SettingsPaneTextsTest, GeneralPaneRowsFollowTheStoreOrder) {
  const auto segments = GeneralSettingsModel::themeSegments();
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].label, "Auto (System)");
  EXPECT_EQ(segments[1].label, "Light");
  EXPECT_EQ(segments[2].label, "Dark");
  // Each store appearance mode maps to one theme appearance; auto_ means following the system.
  EXPECT_EQ(GeneralSettingsModel::appearanceFor(SettingsStore::AppearanceMode::auto_),
            Theme::Appearance::followSystem);
  EXPECT_EQ(GeneralSettingsModel::appearanceFor(SettingsStore::AppearanceMode::dark),
            Theme::Appearance::dark);
  EXPECT_EQ(GeneralSettingsModel::appearanceFor(SettingsStore::AppearanceMode::light),
            Theme::Appearance::light);

  const auto rows = GeneralSettingsModel::defaultTabRows();
  // Only the count and the first title are pinned, so adding or removing a row fails here on
  // purpose.
  ASSERT_EQ(rows.size(), 23u);
  EXPECT_EQ(rows.front().title, "Market");
}

TEST(SettingsPaneTextsTest, SettingsTabsKeepTheirOrderAndShowTheBuiltPanes) {
  const char* titles[] = {"General", "Tray", "Notifications", "Ask NB",
                          "Updates", "Account",  "About"};
  const auto& panes = SettingsScene::panes();
  ASSERT_EQ(panes.size(), 7u);
  for (std::size_t i = 0; i < panes.size(); ++i) EXPECT_EQ(panes[i].title, titles[i]);
  std::vector<std::string_view> shown;
  // availablePanes filters panes; every one of the seven is expected to be shown.
  for (const auto& p : SettingsScene::availablePanes()) shown.push_back(p.title);
  EXPECT_EQ(shown, (std::vector<std::string_view>{"General", "Tray", "Notifications", "Ask NB",
                                                  "Updates", "Account", "About"}));
  EXPECT_EQ(SettingsScene::minimumSize.width, 520);
  EXPECT_EQ(SettingsScene::minimumSize.height, 360);
}

}  // namespace
}  // namespace nb
