// The controller's selection, its repair at start and the operations on tabs and workspaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControllerFixture.hpp"

namespace nb::test {
namespace {

// MARK: Start and selection repair

struct RepairCase {
  // name labels the generated test case; stored is the payload handed to start.
  const char* name;
  Payload stored;
  std::string activeWorkspaceId;           // after start
  std::optional<std::string> activeTabId;  // of that workspace, after start
  bool saved;                              // the repaired payload was saved at start
};

// Parameterised over RepairCase, with the cases listed in the INSTANTIATE_TEST_SUITE_P below.
class SelectionRepairTest : public ControllerTest,
                            public testing::WithParamInterface<RepairCase> {};

// start repairs an active workspace id or active tab id that names nothing, and saves only when it
// had to repair. A consistent payload, even an empty workspace with no active tab, is not saved.
TEST_P(SelectionRepairTest, RepairsOnlyWhatNamesNothingAndSavesOnlyThen) {
  const RepairCase& c = GetParam();
  start(c.stored);

  EXPECT_EQ(current().activeWorkspaceId, c.activeWorkspaceId);
  EXPECT_EQ(workspaceNamed(c.activeWorkspaceId).activeTabId, c.activeTabId);
  ASSERT_EQ(saves.size(), c.saved ? 1u : 0u);
  if (c.saved) {
    EXPECT_EQ(saves[0], current());
  }
  // Nothing but the selection changes.
  ASSERT_EQ(current().workspaces.size(), c.stored.workspaces.size());
  for (std::size_t i = 0; i < c.stored.workspaces.size(); ++i) {
    EXPECT_EQ(current().workspaces[i].tabs, c.stored.workspaces[i].tabs);
    EXPECT_EQ(current().workspaces[i].updatedAt, c.stored.workspaces[i].updatedAt);
  }
}

// wks_gone falls back to the first workspace, wks_a, and its tab_1. A missing or dangling active
// tab in a non-empty workspace becomes its first tab. A dangling id in an empty workspace is
// cleared to none, which counts as a repair. BothNameNothing repairs the workspace first and then
// turns tab_x into tab_1.
INSTANTIATE_TEST_SUITE_P(
    Start, SelectionRepairTest,
    testing::Values(
        RepairCase{"Consistent",
                   {1,
                    "wks_b",
                    {workspace("wks_a", {tab("tab_1")}, "tab_1"),
                     workspace("wks_b", {tab("tab_2"), tab("tab_3")}, "tab_3")}},
                   "wks_b",
                   "tab_3",
                   false},
        RepairCase{"ActiveWorkspaceNamesNothing",
                   {1,
                    "wks_gone",
                    {workspace("wks_a", {tab("tab_1")}, "tab_1"),
                     workspace("wks_b", {tab("tab_2")}, "tab_2")}},
                   "wks_a",
                   "tab_1",
                   true},
        RepairCase{"ActiveTabNamesNothing",
                   {1, "wks_a", {workspace("wks_a", {tab("tab_1"), tab("tab_2")}, "tab_gone")}},
                   "wks_a",
                   "tab_1",
                   true},
        RepairCase{"ActiveTabAbsent",
                   {1, "wks_a", {workspace("wks_a", {tab("tab_1"), tab("tab_2")})}},
                   "wks_a",
                   "tab_1",
                   true},
        RepairCase{"ActiveTabOfAnEmptyWorkspace",
                   {1, "wks_a", {workspace("wks_a", {}, "tab_gone")}},
                   "wks_a",
                   std::nullopt,
                   true},
        RepairCase{"EmptyWorkspaceWithoutActiveTab",
                   {1, "wks_a", {workspace("wks_a", {})}},
                   "wks_a",
                   std::nullopt,
                   false},
        RepairCase{"BothNameNothing",
                   {1, "wks_gone", {workspace("wks_a", {tab("tab_1"), tab("tab_2")}, "tab_x")}},
                   "wks_a",
                   "tab_1",
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// Start makes only the active tab's view, which loads its stored URL once with a 60-second timeout
// and becomes current. All sheet, rename and split state starts cleared.
TEST_F(ControllerTest, StartMakesTheActiveTabsViewLoadingItsURLAndMakesItCurrent) {
  start({1,
         "wks_a",
         {workspace("wks_a", {tab("tab_1", "/news"), tab("tab_2", "/pro-charts")}, "tab_2")}});

  ASSERT_EQ(views.size(), 1u) << "only the active tab's view is made at start";
  auto view = viewOf("tab_2");
  ASSERT_EQ(view->loads.size(), 1u);
  EXPECT_EQ(view->loads[0].url, page("/pro-charts"));
  EXPECT_EQ(view->loads[0].timeoutInterval, std::chrono::seconds(60));
  EXPECT_EQ(currentView(), view);

  EXPECT_FALSE(controller->saveSheetVisible.get());
  EXPECT_EQ(controller->renamingWorkspaceId.get(), std::nullopt);
  EXPECT_EQ(controller->renamingTabId.get(), std::nullopt);
  EXPECT_EQ(controller->splitTabId.get(), std::nullopt);
}

// With no tab to show, no view exists and the web state holds none.
TEST_F(ControllerTest, StartWithoutActiveTabMakesNoView) {
  start({1, "wks_a", {workspace("wks_a", {})}});
  EXPECT_TRUE(views.empty());
  EXPECT_EQ(currentView(), nullptr);
  EXPECT_EQ(controller->activeTab(), std::nullopt);
}

// An empty workspace list is replaced by the built-in default workspace, which is made active
// whatever activeWorkspaceId said.
TEST_F(ControllerTest, StoreWithoutWorkspacesGivesTheDefaultWorkspace) {
  start({1, "wks_a", {}});
  ASSERT_EQ(current().workspaces.size(), 1u);
  EXPECT_EQ(current().activeWorkspaceId, "wks_default");
  EXPECT_EQ(controller->activeWorkspace().name, "Nimbaro");
}

// Only the active workspace's selection is repaired at start, so wks_b keeps its dangling
// tab_gone. After switching, activeTab falls back to the first tab, tab_2, and its view becomes
// current, while the stored id stays as it was.
TEST_F(ControllerTest, ActiveTabFallsBackToTheFirstTabOfAWorkspaceNotRepairedAtStart) {
  start({1,
         "wks_a",
         {workspace("wks_a", {tab("tab_1")}, "tab_1"),
          workspace("wks_b", {tab("tab_2"), tab("tab_3")}, "tab_gone")}});
  controller->switchWorkspace("wks_b");
  ASSERT_TRUE(controller->activeTab());
  EXPECT_EQ(controller->activeTab()->id, "tab_2");
  EXPECT_EQ(workspaceNamed("wks_b").activeTabId, "tab_gone") << "switching repairs nothing";
  EXPECT_EQ(currentView(), viewOf("tab_2"));
}

// MARK: The mutation step

class ThreeTabsTest : public ControllerTest {
 protected:
  // Here A is active in wks_a, and wks_b holds D.
  void SetUp() override {
    start({1,
           "wks_a",
           {workspace("wks_a", {tab("A"), tab("B"), tab("C")}, "A"),
            workspace("wks_b", {tab("D")}, "D")}});
    advance(5s);  // so that a stamped updatedAt differs from the stored one
    published = 0;
    // Counts every publish of the payload; the subscription is held in the fixture so it lasts for
    // each test.
    subscription = controller->payload.onChange([this](const Payload&) { ++published; });
  }
  // Tab ids of wks_a in their stored order.
  std::vector<std::string> order() const { return idsOf(workspaceNamed("wks_a")); }
  // One publish and one save of the payload now shown.
  void expectOneChangeSaved() {
    EXPECT_EQ(published, 1);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.back(), current());
  }

  int published = 0;
  Subscription subscription;
};

// The payload is not reset between cases. C becomes active first, then an unknown id and D from
// the other workspace leave C active. Every call still stamps updatedAt with the moved clock,
// publishes once and saves once.
TEST_F(ThreeTabsTest, SelectTabStampsPublishesAndSavesOnceEvenForAnUnknownId) {
  for (const auto& [id, expectedActive] : std::vector<std::pair<std::string, std::string>>{
           {"C", "C"}, {"tab_elsewhere", "C"}, {"D", "C"}}) {
    SCOPED_TRACE(id);
    saves.clear();
    published = 0;
    // A new second each round, so each stamp can be told apart from the previous one.
    advance(1s);
    controller->selectTab(id);
    EXPECT_EQ(workspaceNamed("wks_a").activeTabId, expectedActive);
    EXPECT_EQ(workspaceNamed("wks_a").updatedAt, now());
    EXPECT_EQ(workspaceNamed("wks_b").activeTabId, "D") << "other workspaces stay";
    expectOneChangeSaved();
  }
}

// Selecting a tab changes the payload but not the current view; the tab bars switch the web state
// themselves.
TEST_F(ThreeTabsTest, SelectTabLeavesTheWebStateToTheTabBars) {
  auto before = currentView();
  controller->selectTab("B");
  EXPECT_EQ(currentView(), before);
}

// With an active workspace id naming nothing, every operation has nowhere to act. Nothing is
// published or saved, though openNewTab still hands back a new tab id.
TEST_F(ThreeTabsTest, NothingHappensWhenTheActiveWorkspaceIdNamesNothing) {
  Payload dangling = current();
  dangling.activeWorkspaceId = "wks_gone";
  controller->payload = dangling;
  published = 0;

  controller->selectTab("B");
  controller->moveTab("A", 1);
  EXPECT_EQ(controller->openNewTab(page("/x")).substr(0, 4), "tab_");
  EXPECT_FALSE(controller->closeTab("A"));

  EXPECT_EQ(current(), dangling);
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(saves.empty());
}

struct MoveByCase {
  const char* tab;
  int by;
  std::vector<std::string> order;
};

// The target index is clamped to the list. A by +5 from index 0 ends at 2 (B, C, A); B by -7 from
// 1 ends at 0; C by -2 from 2 ends at 0. A by -1 and C by +1 are already at the ends. Unknown Z
// and D from wks_b move nothing, yet every case stamps, publishes and saves once.
TEST_F(ThreeTabsTest, MoveByKeepsTheTabWithinTheList) {
  const MoveByCase cases[] = {
      {"A", -1, {"A", "B", "C"}}, {"A", +5, {"B", "C", "A"}}, {"C", -1, {"A", "C", "B"}},
      {"B", +1, {"A", "C", "B"}}, {"B", -7, {"B", "A", "C"}}, {"C", +1, {"A", "B", "C"}},
      {"C", -2, {"C", "A", "B"}}, {"B", 0, {"A", "B", "C"}},  {"Z", +1, {"A", "B", "C"}},
      {"D", -1, {"A", "B", "C"}},
  };
  const Payload initial = current();
  for (const MoveByCase& c : cases) {
    SCOPED_TRACE(std::string(c.tab) + " by " + std::to_string(c.by));
    controller->payload = initial;
    saves.clear();
    published = 0;
    advance(1s);
    controller->moveTab(c.tab, c.by);
    EXPECT_EQ(order(), c.order);
    EXPECT_EQ(workspaceNamed("wks_a").updatedAt, now()) << "stamped even when nothing moved";
    EXPECT_EQ(workspaceNamed("wks_a").activeTabId, "A");
    expectOneChangeSaved();
  }
}

struct MoveBeforeCase {
  const char* tab;
  const char* before;
  std::vector<std::string> order;
};

// The tab is taken out first and then put before the target in the remaining list, so A before C
// gives B, A, C. A before A finds no target once A is out and goes to the end, as do the unknown
// tab_gone and D from wks_b. An unknown tab Z moves nothing.
TEST_F(ThreeTabsTest, MoveBeforePutsTheTabJustBeforeTheTargetOrAtTheEnd) {
  const MoveBeforeCase cases[] = {
      {"C", "A", {"C", "A", "B"}}, {"A", "C", {"B", "A", "C"}}, {"A", "tab_gone", {"B", "C", "A"}},
      {"A", "A", {"B", "C", "A"}}, {"B", "A", {"B", "A", "C"}}, {"Z", "A", {"A", "B", "C"}},
      {"A", "D", {"B", "C", "A"}},
  };
  const Payload initial = current();
  for (const MoveBeforeCase& c : cases) {
    SCOPED_TRACE(std::string(c.tab) + " before " + c.before);
    controller->payload = initial;
    saves.clear();
    published = 0;
    controller->moveTab(c.tab, std::string(c.before));
    EXPECT_EQ(order(), c.order);
    expectOneChangeSaved();
  }
}

// MARK: Names typed by the user

struct NameCase {
  // typed is what the user entered; accepted is the stored name, or none when the entry is
  // refused.
  const char* name;
  std::string typed;
  std::optional<std::string> accepted;  // none: refused
};

// Concatenates piece the given number of times; zero or fewer gives an empty string.
std::string repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// A thumbs-up with a skin tone: two code points, eight bytes, one user-perceived character.
const std::string kThumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
// "e" with a combining acute accent: one user-perceived character.
const std::string kAccentedE = "e\xCC\x81";

// Names are trimmed at both ends, refused when nothing is left, and cut to 80 user-perceived
// characters after trimming. In CutAfterTrimming the padding goes first, leaving 79 z's plus "!?"
// (81 characters), and the cut drops the "?".
const NameCase kNameCases[] = {
    {"Plain", "Research", "Research"},
    {"TrimmedBothEnds", " \t Research \n\r", "Research"},
    {"InnerBlanksKept", "  Long  term ", "Long  term"},
    {"Blanks", "   ", std::nullopt},
    {"Empty", "", std::nullopt},
    {"LineBreaksOnly", "\n\r\n", std::nullopt},
    {"NoBreakSpacesOnly", "\xC2\xA0\xE2\x80\x83", std::nullopt},
    {"HundredCharacters", repeated("x", 100), repeated("x", 80)},
    {"EightyCharacters", repeated("y", 80), repeated("y", 80)},
    {"CountedAsGraphemes", repeated(kThumb, 90), repeated(kThumb, 80)},
    {"CombiningMarksStayWithTheirLetter", repeated(kAccentedE, 81), repeated(kAccentedE, 80)},
    {"CutAfterTrimming", "  " + repeated("z", 79) + "!?" + "  ", repeated("z", 79) + "!"},
};

class TypedNameTest : public ControllerTest, public testing::WithParamInterface<NameCase> {
 protected:
  // Tab A of wks_default is stored with title "News" at /news, and wks_b holds B.
  void SetUp() override {
    start({1,
           "wks_default",
           {workspace("wks_default", {tab("A", "/news", "News")}, "A"),
            workspace("wks_b", {tab("B")}, "B")}});
    // Moves the clock so that an accepted rename stamps an updatedAt different from the stored
    // one.
    advance(5s);
  }
};

// Both a plain workspace and the built-in wks_default accept a name. A refused name leaves the
// workspace as it was and saves nothing.
TEST_P(TypedNameTest, RenameWorkspace) {
  const NameCase& c = GetParam();
  for (const char* id : {"wks_b", "wks_default"}) {
    SCOPED_TRACE(id);
    saves.clear();
    const Workspace before = workspaceNamed(id);
    controller->renameWorkspace(id, c.typed);
    if (c.accepted) {
      EXPECT_EQ(workspaceNamed(id).name, *c.accepted);
      EXPECT_EQ(workspaceNamed(id).updatedAt, now());
      ASSERT_EQ(saves.size(), 1u);
      EXPECT_EQ(saves[0], current());
    } else {
      EXPECT_EQ(workspaceNamed(id), before);
      EXPECT_TRUE(saves.empty());
    }
  }
}

// An accepted name marks the tab renamed; a refused one gives back the automatic title and clears
// the mark. Either way one save follows, and the workspace's updatedAt is not stamped.
TEST_P(TypedNameTest, RenameTab) {
  const NameCase& c = GetParam();
  const Workspace before = workspaceNamed("wks_b");
  controller->renameTab("B", c.typed);
  const Tab renamed = tabNamed("B");
  if (c.accepted) {
    EXPECT_EQ(renamed.title, *c.accepted);
    EXPECT_EQ(renamed.userRenamed, true);
  } else {
    EXPECT_EQ(renamed.title, "News") << "a blank name gives the automatic title back";
    EXPECT_EQ(renamed.userRenamed, false);
  }
  EXPECT_EQ(workspaceNamed("wks_b").updatedAt, before.updatedAt) << "renaming a tab stamps nothing";
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0], current());
}

// A refused name makes no workspace and returns the active workspace's id unchanged.
TEST_P(TypedNameTest, SaveCurrentAsWorkspace) {
  const NameCase& c = GetParam();
  const Payload before = current();
  const std::string id = controller->saveCurrentAsWorkspace(c.typed);
  if (c.accepted) {
    EXPECT_EQ(id, current().activeWorkspaceId);
    EXPECT_EQ(current().workspaces.back().name, *c.accepted);
  } else {
    EXPECT_EQ(id, "wks_default");
    EXPECT_EQ(current(), before);
    EXPECT_TRUE(saves.empty());
  }
}

// The same name cases drive all three tests above.
INSTANTIATE_TEST_SUITE_P(Names, TypedNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unknown ids change nothing, even for a blank name, which for a known tab would bring back the
// automatic title and save.
TEST_F(ControllerTest, RenameOfAnUnknownIdChangesNothing) {
  start({1, "wks_a", {workspace("wks_a", {tab("A")}, "A")}});
  controller->renameWorkspace("wks_gone", "Name");
  controller->renameTab("tab_gone", "Name");
  controller->renameTab("tab_gone", "");
  EXPECT_TRUE(saves.empty());
}

// MARK: The automatic title that a blank tab name brings back

struct AutoTitleCase {
  // hasView says whether B's view is made before the rename; pageTitle is the title that view
  // reports.
  const char* name;
  bool hasView;
  std::optional<std::string> pageTitle;
  std::optional<std::string> pageURL;  // what the view shows; none: what it was opened with
  std::string title;
};

class BlankTabNameTest : public ControllerTest,
                         public testing::WithParamInterface<AutoTitleCase> {};

// The automatic title comes from the page's cleaned title if there is one, else from the view's
// current URL, else from the stored URL. "Acme — Quotes | Site" gives "Acme" and /stock/AAPL gives
// "AAPL". A blank page title falls through to /market-news and "Market News". With no view, or a
// view that never reported a URL, the stored /pro-charts gives "Pro Charts".
TEST_P(BlankTabNameTest, TitleComesFromThePageThenTheViewsURLThenTheStoredURL) {
  const AutoTitleCase& c = GetParam();
  Tab named = tab("B", "/pro-charts", "My charts");
  named.userRenamed = true;
  start({1, "wks_a", {workspace("wks_a", {tab("A"), named}, "A")}});
  if (c.hasView) {
    controller->openSplit("B");  // makes B's view
    auto view = viewOf("B");
    if (c.pageURL) view->setURL(page(*c.pageURL));
    view->setTitle(c.pageTitle);
  }
  saves.clear();

  // A name of blanks and a line break is refused, which for a renamed tab means falling back to
  // the automatic title.
  controller->renameTab("B", " \n ");
  EXPECT_EQ(tabNamed("B").title, c.title);
  EXPECT_EQ(tabNamed("B").userRenamed, false);
  EXPECT_EQ(saves.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rename, BlankTabNameTest,
    testing::Values(AutoTitleCase{"NoView", false, std::nullopt, std::nullopt, "Pro Charts"},
                    AutoTitleCase{"PageTitle", true, "Acme — Quotes | Site", "/news", "Acme"},
                    AutoTitleCase{"NoPageTitle", true, std::nullopt, "/stock/AAPL", "AAPL"},
                    AutoTitleCase{"BlankPageTitle", true, "   ", "/market-news", "Market News"},
                    AutoTitleCase{"ViewOnItsFirstPage", true, std::nullopt, std::nullopt,
                                  "Pro Charts"}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: Save as a new workspace

TEST_F(ControllerTest, SaveCurrentAsWorkspaceCopiesTheTabsAtTheirPagesUnderNewIds) {
  Tab a = tab("A", "/news", "News");
  a.ticker = "AAPL";
  Tab b = tab("B", "/pro-charts", "Mine");
  b.userRenamed = true;
  Tab c = tab("C", "/briefings");
  start({1, "wks_default", {workspace("wks_default", {a, b, c}, "B")}});
  controller->openSplit("A");
  // The clock moves so the new workspace's createdAt and updatedAt can be matched to now.
  advance(3s);
  // Pages that moved on just now, before their URLs reached the payload. B's view is the
  // active one; C has none.
  viewOf("A")->setURL(page("/news?page=2"));
  viewOf("B")->setURL(page("/pro-charts#weekly"));
  // Taken after the URL reports but before their delay ends, so the source still holds the stored
  // URLs; the check below shows the copy did not write the live URLs back into it.
  const Workspace source = workspaceNamed("wks_default");
  saves.clear();

  const std::string id = controller->saveCurrentAsWorkspace("  Morning  ");

  EXPECT_EQ(id.substr(0, 4), "wks_");
  EXPECT_EQ(id.size(), 4u + 36u);
  ASSERT_EQ(current().workspaces.size(), 2u);
  EXPECT_EQ(current().activeWorkspaceId, id);
  const Workspace& created = current().workspaces.back();
  EXPECT_EQ(created.id, id);
  EXPECT_EQ(created.name, "Morning");
  EXPECT_EQ(created.createdAt, now());
  EXPECT_EQ(created.updatedAt, now());
  ASSERT_EQ(created.tabs.size(), 3u);
  const std::vector<URL> urls = {page("/news?page=2"), page("/pro-charts#weekly"),
                                 page("/briefings")};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Tab& copy = created.tabs[i];
    EXPECT_EQ(copy.id.substr(0, 4), "tab_");
    EXPECT_EQ(copy.id.size(), 4u + 36u);
    EXPECT_NE(copy.id, source.tabs[i].id);
    EXPECT_EQ(copy.url, urls[i]);
    EXPECT_EQ(copy.title, source.tabs[i].title);
    EXPECT_EQ(copy.ticker, source.tabs[i].ticker);
    EXPECT_EQ(copy.userRenamed, source.tabs[i].userRenamed);
  }
  // Tabs within the copy also get distinct ids.
  EXPECT_NE(created.tabs[0].id, created.tabs[1].id);
  EXPECT_EQ(created.activeTabId, created.tabs[0].id) << "the source's active tab is not carried";
  EXPECT_EQ(workspaceNamed("wks_default"), source) << "the source stays as it was";
  EXPECT_EQ(controller->splitTabId.get(), "A") << "the split is left alone";

  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0], current());
  // The new first tab gets a view of its own, at the copied URL, and becomes current.
  auto newView = viewOf(created.tabs[0].id);
  ASSERT_EQ(newView->loads.size(), 1u);
  EXPECT_EQ(newView->loads[0].url, page("/news?page=2"));
  EXPECT_EQ(currentView(), newView);
  EXPECT_NE(newView, viewOf("A")) << "the source's views stay its own";
}

// Copying a workspace without tabs gives one without tabs and with no active tab, yet it is still
// made active.
TEST_F(ControllerTest, SaveCurrentOfAnEmptyWorkspaceHasNoActiveTab) {
  start({1, "wks_a", {workspace("wks_a", {})}});
  const std::string id = controller->saveCurrentAsWorkspace("Empty");
  EXPECT_EQ(current().activeWorkspaceId, id);
  EXPECT_TRUE(workspaceNamed(id).tabs.empty());
  EXPECT_EQ(workspaceNamed(id).activeTabId, std::nullopt);
}

// MARK: Switch and delete

class TwoWorkspacesTest : public ControllerTest {
 protected:
  // wks_default holds A and B with A active; wks_b holds C and D with D active; wks_c holds E. B
  // is opened in split, so views hold A's and B's.
  void SetUp() override {
    start({1,
           "wks_default",
           {workspace("wks_default", {tab("A", "/news"), tab("B", "/pro-charts")}, "A"),
            workspace("wks_b", {tab("C", "/briefings"), tab("D", "/screener")}, "D"),
            workspace("wks_c", {tab("E", "/install")}, "E")}});
    controller->openSplit("B");
    // Moves the clock so that any stamp made by a switch would show as a changed updatedAt.
    advance(5s);
  }
};

// Switching sets only activeWorkspaceId, ends the split and saves once. D's view, made for wks_b's
// active tab, loads /screener and becomes current.
TEST_F(TwoWorkspacesTest, SwitchMakesTheWorkspaceActiveClosesTheSplitAndActivatesItsTab) {
  const Workspace target = workspaceNamed("wks_b");
  controller->switchWorkspace("wks_b");

  EXPECT_EQ(current().activeWorkspaceId, "wks_b");
  EXPECT_EQ(workspaceNamed("wks_b"), target) << "neither updatedAt nor activeTabId is touched";
  EXPECT_EQ(controller->splitTabId.get(), std::nullopt);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0], current());
  auto view = viewOf("D");
  EXPECT_EQ(currentView(), view);
  EXPECT_EQ(view->loads.at(0).url, page("/screener"));
}

// Views of the workspace left behind stay alive. Coming back reuses A's view without a reload, and
// the round trip adds only D's view.
TEST_F(TwoWorkspacesTest, SwitchingBackFindsTheViewsAlive) {
  auto a = viewOf("A");
  a->setURL(page("/news?scrolled=1"));
  const std::size_t made = views.size();
  controller->switchWorkspace("wks_b");
  controller->switchWorkspace("wks_default");
  EXPECT_EQ(views.size(), made + 1) << "only D's view is new";
  EXPECT_EQ(currentView(), a);
  EXPECT_EQ(a->loads.size(), 1u) << "not reloaded";
}

// Switching to the workspace already active is not skipped: it still saves and ends the split.
TEST_F(TwoWorkspacesTest, SwitchToTheActiveWorkspaceStillSavesAndClosesTheSplit) {
  controller->switchWorkspace("wks_default");
  EXPECT_EQ(saves.size(), 1u);
  EXPECT_EQ(controller->splitTabId.get(), std::nullopt);
  EXPECT_EQ(currentView(), viewOf("A"));
}

// An unknown id is ignored entirely, so the split on B survives.
TEST_F(TwoWorkspacesTest, SwitchToAnUnknownWorkspaceChangesNothing) {
  const Payload before = current();
  controller->switchWorkspace("wks_gone");
  EXPECT_EQ(current(), before);
  EXPECT_TRUE(saves.empty());
  EXPECT_EQ(controller->splitTabId.get(), "B");
}

// The built-in workspace can't be deleted, and nothing is saved.
TEST_F(TwoWorkspacesTest, DeleteTheBuiltInWorkspaceDoesNothing) {
  const Payload before = current();
  controller->deleteWorkspace("wks_default");
  EXPECT_EQ(current(), before);
  EXPECT_TRUE(saves.empty());
}

struct DeleteCase {
  const char* name;
  const char* activeBefore;
  const char* deleted;
  const char* activeAfter;
  std::vector<std::string> left;
};

// Deleting the active workspace activates wks_default, and deleting another keeps the active one.
// An unknown id removes nothing but still saves once. Each case first switches to activeBefore,
// which saves too, so the saves are cleared after it.
TEST_F(TwoWorkspacesTest, DeleteKeepsAnActiveWorkspace) {
  const DeleteCase cases[] = {
      {"Active", "wks_b", "wks_b", "wks_default", {"wks_default", "wks_c"}},
      {"Other", "wks_c", "wks_b", "wks_c", {"wks_default", "wks_c"}},
      {"Unknown", "wks_b", "wks_gone", "wks_b", {"wks_default", "wks_b", "wks_c"}},
  };
  const Payload initial = current();
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    controller->payload = initial;
    controller->switchWorkspace(c.activeBefore);
    saves.clear();
    controller->deleteWorkspace(c.deleted);
    EXPECT_EQ(current().activeWorkspaceId, c.activeAfter);
    std::vector<std::string> left;
    for (const Workspace& w : current().workspaces) left.push_back(w.id);
    EXPECT_EQ(left, c.left);
    ASSERT_EQ(saves.size(), 1u) << "saved even when nothing was removed";
    EXPECT_EQ(saves[0], current());
    // In every case the current view is the one for the active tab after the delete.
    EXPECT_EQ(currentView(), controller->webView(*controller->activeTab()));
  }
}

TEST_F(TwoWorkspacesTest, DeleteDropsTheViewsAndDelegatesOfTheRemovedTabsOnly) {
  controller->switchWorkspace("wks_b");
  controller->openSplit("C");
  viewOf("C")->setURL(page("/briefings?x=1"));
  // In the order made: A at start, B by the fixture's split, D by the switch, C by this split.
  ASSERT_EQ(views.size(), 4u);  // A, B, D, C
  controller->switchWorkspace("wks_default");
  // Lets the reported URL be taken in, so a delayed save of C is pending when wks_b is deleted.
  executor.runUntilIdle();

  controller->deleteWorkspace("wks_b");

  // Indices 2 and 3 are D's and C's, from the deleted workspace; 0 and 1, A's and B's, survive.
  for (std::size_t i : {std::size_t{2}, std::size_t{3}}) {
    EXPECT_TRUE(views[i].expired()) << "view " << i;
    EXPECT_TRUE(coordinators[i].expired()) << "coordinator " << i;
  }
  for (std::size_t i : {std::size_t{0}, std::size_t{1}}) {
    EXPECT_FALSE(views[i].expired()) << "view " << i;
    EXPECT_FALSE(coordinators[i].expired()) << "coordinator " << i;
  }
  // Nothing of the removed tabs is written later either.
  saves.clear();
  // C's pending URL belongs to a deleted tab, so its delay ends without a save.
  advance(1s);
  EXPECT_TRUE(saves.empty());
}

// Removing the only workspace leaves the built-in default workspace with a single fresh tab at the
// default URL, and schemaVersion goes from 7 to 1. A's view, views[0], is released.
TEST_F(ControllerTest, DeletingTheOnlyWorkspaceBringsTheDefaultWorkspaceBack) {
  Payload p{7, "wks_a", {workspace("wks_a", {tab("A")}, "A")}};
  start(p);
  controller->deleteWorkspace("wks_a");

  EXPECT_EQ(current().schemaVersion, 1);
  ASSERT_EQ(current().workspaces.size(), 1u);
  EXPECT_EQ(current().workspaces[0].id, "wks_default");
  EXPECT_EQ(current().workspaces[0].name, "Nimbaro");
  EXPECT_EQ(current().activeWorkspaceId, "wks_default");
  ASSERT_EQ(current().workspaces[0].tabs.size(), 1u);
  const Tab fresh = current().workspaces[0].tabs[0];
  EXPECT_EQ(fresh.url, WorkspaceStore::defaultURL());
  EXPECT_TRUE(views[0].expired());
  EXPECT_EQ(currentView(), viewOf(fresh.id));
  EXPECT_EQ(saves.back(), current());
}

// With no wks_default to fall back to, deleting the active workspace activates the first one
// remaining.
TEST_F(ControllerTest, DeletingTheActiveWorkspaceWithoutABuiltInOneActivatesTheFirst) {
  start({1, "wks_b", {workspace("wks_a", {tab("A")}, "A"), workspace("wks_b", {tab("B")}, "B")}});
  controller->deleteWorkspace("wks_b");
  EXPECT_EQ(current().activeWorkspaceId, "wks_a");
  EXPECT_EQ(currentView(), viewOf("A"));

  // New tabs keep working afterwards.
  const std::string id = controller->openNewTab(page("/news"));
  // The new tab is appended to the newly active wks_a.
  EXPECT_EQ(idsOf(workspaceNamed("wks_a")), (std::vector<std::string>{"A", id}));
}

}  // namespace
}  // namespace nb::test
