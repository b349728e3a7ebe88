// The main content view's decisions: mode, bars by tab-bar style, what the tab area shows, and
// the three sheets with their texts, enabled rules and commits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/web/ContentViewModel.hpp"
#include "support/TabBarStyleLayouts.hpp"
#include "unit/views/ViewsFixture.hpp"

namespace nb {
namespace {

using test::makeTab;
using test::makeWorkspace;
using test::Payload;
using Model = ContentViewModel;
using Sheet = ContentViewModel::Sheet;
using Style = SettingsStore::TabBarStyle;
using Kind = ContentViewModel::TabArea::Kind;

// MARK: - Layout

TEST(ContentLayout, WorkspacesSwitchSelectsTheShell) {
  // The mode depends on the single workspaces flag.
  EXPECT_EQ(Model::mode(true), Model::Mode::workspaceShell);
  EXPECT_EQ(Model::mode(false), Model::Mode::singlePage);
}

TEST(ContentLayout, EachStyleHasItsBarsAndInsets) {
  // The shared layout table gives each tab-bar style its expected insets and divider.
  for (const test::TabBarStyleLayout& c : test::tabBarStyleLayouts()) {
    SCOPED_TRACE(std::string(c.style.rawValue()));
    const Model::ShellLayout layout = Model::shellLayout(c.style);
    EXPECT_EQ(layout.topBarInset, c.topBar);
    EXPECT_EQ(layout.sidebarInset, c.sidebar);
    EXPECT_EQ(layout.divider, c.divider);
  }
}

// MARK: - Tab area

class TabAreaTest : public test::ViewsTest {};

TEST_F(TabAreaTest, AWorkspaceWithoutTabsShowsBlack) {
  Payload payload;
  payload.activeWorkspaceId = "wks_default";
  payload.workspaces = {makeWorkspace("wks_default", "Nimbaro", {})};
  start(payload);
  // With no tabs, the area kind is empty and no host keys are produced.
  const Model::TabArea area = Model::tabArea(*controller);
  EXPECT_EQ(area.kind, Kind::empty);
  EXPECT_TRUE(area.hostKeys().empty());
}

TEST_F(TabAreaTest, TheSplitShowsOnlyForAnotherTabOfTheActiveWorkspace) {
  struct Case {
    const char* name;
    std::optional<std::string> splitTabId;
    Kind kind;
    std::vector<std::string> keys;
  };
  // Only a different tab of the active workspace gives a split. The split's keys carry left and
  // right prefixes, so a tab's host key differs between single and split views.
  const Case cases[] = {
      {"no split", std::nullopt, Kind::single, {"tab_B"}},
      {"the active tab itself", "tab_B", Kind::single, {"tab_B"}},
      {"a tab of another workspace", "tab_R", Kind::single, {"tab_B"}},
      {"a tab that does not exist", "tab_gone", Kind::single, {"tab_B"}},
      {"another tab of the workspace",
       "tab_C",
       Kind::split,
       {"split-left-tab_B", "split-right-tab_C"}},
  };
  startWithTwoWorkspaces();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->splitTabId = c.splitTabId;
    const Model::TabArea area = Model::tabArea(*controller);
    EXPECT_EQ(area.kind, c.kind);
    EXPECT_EQ(area.hostKeys(), c.keys);
    ASSERT_TRUE(area.active);
    EXPECT_EQ(area.active->id, "tab_B");
    if (c.kind == Kind::split) {
      ASSERT_TRUE(area.split);
      EXPECT_EQ(area.split->id, "tab_C");
    }
    // Deciding never changes the split.
    EXPECT_EQ(controller->splitTabId.get(), c.splitTabId);
  }
}

TEST_F(TabAreaTest, ADanglingActiveTabIdFallsBackToTheFirstTab) {
  startWithTwoWorkspaces();
  // The payload is replaced with a changed copy, leaving tab_A as the first tab of the active
  // workspace.
  controller->payload = [&] {
    Payload p = current();
    p.workspaces[0].activeTabId = "tab_missing";
    return p;
  }();
  // When the active id names no tab, tabArea falls back to the workspace's first tab.
  const Model::TabArea area = Model::tabArea(*controller);
  ASSERT_EQ(area.kind, Kind::single);
  EXPECT_EQ(area.active->id, "tab_A");
}

// MARK: - Sheets

class SheetsTest : public test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    startWithTwoWorkspaces();
    // The model is built after the two-workspace start because it is created on the controller,
    // and that is why it is held in an optional.
    model.emplace(*controller);
  }

  // Presents what the controller asks for, as the view does.
  Model::Presentation present(Sheet sheet) {
    // A presentation exists only while the controller's property asks for that sheet; willPresent
    // fills in the sheet's field, so tests call it before they read or type any text.
    auto presentation = model->requestedPresentation(sheet);
    EXPECT_TRUE(presentation);
    model->willPresent(*presentation);
    return *presentation;
  }

  std::optional<Model> model;
};

TEST_F(SheetsTest, EachSheetHasItsTexts) {
  struct Case {
    Sheet sheet;
    const char* title;
    const char* placeholder;
    const char* primary;
    bool reset;
    bool hint;
  };
  const Case cases[] = {
      {Sheet::saveWorkspace, "Save Current Tabs as Workspace", "e.g. AI Research, Earnings Week",
       "Save", false, false},
      {Sheet::renameWorkspace, "Rename Workspace", "Workspace name", "Rename", false, false},
      {Sheet::renameTab, "Rename Tab", "Tab title", "Rename", true, true},
  };
  for (const Case& c : cases) {
    // Only the tab rename sheet has a Reset button and a hint.
    const Model::SheetSpec& spec = Model::spec(c.sheet);
    EXPECT_EQ(spec.title, c.title);
    EXPECT_EQ(spec.placeholder, c.placeholder);
    EXPECT_EQ(spec.primaryTitle, c.primary);
    EXPECT_EQ(spec.hasReset, c.reset);
    EXPECT_EQ(spec.hint.has_value(), c.hint);
  }
  EXPECT_EQ(*Model::spec(Sheet::renameTab).hint,
            "Leave blank + click Reset to let the tab follow the page title again.");
}

TEST_F(SheetsTest, EachSheetIsRequestedExactlyWhileItsPropertySaysSo) {
  for (Sheet sheet : Model::sheetOrder) EXPECT_FALSE(model->requestedPresentation(sheet));

  controller->saveSheetVisible = true;
  controller->renamingWorkspaceId = "wks_research";
  controller->renamingTabId = "tab_C";
  // The save sheet's presentation carries an empty id; the rename sheets carry the id being
  // renamed.
  EXPECT_EQ(model->requestedPresentation(Sheet::saveWorkspace),
            (Model::Presentation{Sheet::saveWorkspace, ""}));
  EXPECT_EQ(model->requestedPresentation(Sheet::renameWorkspace),
            (Model::Presentation{Sheet::renameWorkspace, "wks_research"}));
  EXPECT_EQ(model->requestedPresentation(Sheet::renameTab),
            (Model::Presentation{Sheet::renameTab, "tab_C"}));
  // Attach order decides which one shows first.
  EXPECT_EQ(model->firstRequestedPresentation()->sheet, Sheet::saveWorkspace);

  // dismiss clears the controller property that asked for the sheet, so the next requested sheet
  // in sheetOrder comes first.
  model->dismiss(Sheet::saveWorkspace);
  EXPECT_FALSE(controller->saveSheetVisible.get());
  EXPECT_EQ(model->firstRequestedPresentation()->sheet, Sheet::renameWorkspace);
  model->dismiss(Sheet::renameWorkspace);
  EXPECT_FALSE(controller->renamingWorkspaceId.get());
  EXPECT_EQ(model->firstRequestedPresentation()->sheet, Sheet::renameTab);
  model->dismiss(Sheet::renameTab);
  EXPECT_FALSE(controller->renamingTabId.get());
  EXPECT_FALSE(model->firstRequestedPresentation());
}

TEST_F(SheetsTest, ThePrimaryButtonNeedsTextBesideWhiteSpace) {
  struct Case {
    const char* text;
    bool enabled;
  };
  // Non-breaking space (U+00A0) also counts as white space. text(sheet) gives write access to that
  // sheet's own field.
  const Case cases[] = {
      {"", false},       {"   ", false}, {"\n\t \r\n", false},
      {"\u00A0", false}, {"a", true},    {"  Earnings  ", true},
  };
  for (Sheet sheet : Model::sheetOrder) {
    for (const Case& c : cases) {
      model->text(sheet) = c.text;
      EXPECT_EQ(model->isPrimaryEnabled(sheet), c.enabled) << "'" << c.text << "'";
    }
  }
}

TEST_F(SheetsTest, SaveCommitsTheTrimmedNameAndCloses) {
  controller->saveSheetVisible = true;
  const auto presentation = present(Sheet::saveWorkspace);
  model->saveSheetName = "  \n Earnings Week\t\n";
  // The commit trims the name, adds the workspace at the end, makes it active and closes the
  // sheet.
  model->commitPrimary(presentation);

  EXPECT_FALSE(controller->saveSheetVisible.get());
  ASSERT_EQ(current().workspaces.size(), 3u);
  EXPECT_EQ(current().workspaces.back().name, "Earnings Week");
  EXPECT_EQ(current().activeWorkspaceId, current().workspaces.back().id);
}

TEST_F(SheetsTest, SaveWithOnlySpacesSavesNothingButCloses) {
  controller->saveSheetVisible = true;
  const auto presentation = present(Sheet::saveWorkspace);
  model->saveSheetName = "    ";
  const std::size_t savesBefore = saves.size();
  // A name of only white space records no save, yet the sheet still closes.
  model->commitPrimary(presentation);
  EXPECT_FALSE(controller->saveSheetVisible.get());
  EXPECT_EQ(current().workspaces.size(), 2u);
  EXPECT_EQ(saves.size(), savesBefore);
}

TEST_F(SheetsTest, CancelSavesNothing) {
  controller->saveSheetVisible = true;
  present(Sheet::saveWorkspace);
  model->saveSheetName = "Kept in the field";
  // Dismissing leaves the typed name unsaved.
  model->dismiss(Sheet::saveWorkspace);
  EXPECT_FALSE(controller->saveSheetVisible.get());
  EXPECT_EQ(current().workspaces.size(), 2u);
}

TEST_F(SheetsTest, EveryPresentationStartsFromItsOwnText) {
  controller->saveSheetVisible = true;
  present(Sheet::saveWorkspace);
  model->saveSheetName = "typed before";
  model->dismiss(Sheet::saveWorkspace);
  controller->saveSheetVisible = true;
  // willPresent clears the save field each time, while the rename fields are filled again from the
  // current name.
  present(Sheet::saveWorkspace);
  EXPECT_EQ(model->saveSheetName, "");

  // The rename sheets start from the current name, overwriting what was typed last time.
  controller->renamingWorkspaceId = "wks_research";
  present(Sheet::renameWorkspace);
  EXPECT_EQ(model->renameWorkspaceName, "Research");
  model->renameWorkspaceName = "half typed";
  model->dismiss(Sheet::renameWorkspace);
  controller->renamingWorkspaceId = "wks_research";
  present(Sheet::renameWorkspace);
  EXPECT_EQ(model->renameWorkspaceName, "Research");
}

TEST_F(SheetsTest, RenameWorkspacePrefillsAnyWorkspaceAndCommitsTrimmed) {
  // Any workspace of the payload, not only the active one.
  controller->renamingWorkspaceId = "wks_research";
  // The prefill looks up any workspace of the payload, not only the active one.
  const auto presentation = present(Sheet::renameWorkspace);
  EXPECT_EQ(model->renameWorkspaceName, "Research");
  model->renameWorkspaceName = " Deep Research \n";
  model->commitPrimary(presentation);
  EXPECT_EQ(workspaceNamed("wks_research").name, "Deep Research");
  EXPECT_FALSE(controller->renamingWorkspaceId.get());
}

TEST_F(SheetsTest, RenameWorkspaceForAnUnknownIdStartsEmptyAndDisabled) {
  model->renameWorkspaceName = "left over";
  controller->renamingWorkspaceId = "wks_gone";
  // An unknown id clears any leftover text, so the Rename button stays disabled until something is
  // typed.
  present(Sheet::renameWorkspace);
  EXPECT_EQ(model->renameWorkspaceName, "");
  EXPECT_FALSE(model->isPrimaryEnabled(Sheet::renameWorkspace));
  model->renameWorkspaceName = "Something";
  EXPECT_TRUE(model->isPrimaryEnabled(Sheet::renameWorkspace));
}

TEST_F(SheetsTest, RenameTabPrefillsFromTheActiveWorkspaceOnly) {
  controller->renamingTabId = "tab_C";
  present(Sheet::renameTab);
  EXPECT_EQ(model->renameTabName, "Gamma");
  model->dismiss(Sheet::renameTab);

  // tab_R lives in another workspace: the field starts empty...
  controller->renamingTabId = "tab_R";
  // The prefill searches only the active workspace, but the commit passes the id to the
  // controller, which sets the title and marks userRenamed true.
  const auto elsewhere = present(Sheet::renameTab);
  EXPECT_EQ(model->renameTabName, "");
  // ...while the commit still goes to that id (the controller looks everywhere).
  model->renameTabName = "  Renamed Rho ";
  model->commitPrimary(elsewhere);
  EXPECT_EQ(tabNamed("tab_R").title, "Renamed Rho");
  EXPECT_EQ(tabNamed("tab_R").userRenamed, std::optional<bool>(true));
  EXPECT_FALSE(controller->renamingTabId.get());
}

TEST_F(SheetsTest, ResetIgnoresTheFieldAndLetsTheTitleFollowThePage) {
  controller->renameTab("tab_C", "My own title");
  ASSERT_EQ(tabNamed("tab_C").userRenamed, std::optional<bool>(true));

  controller->renamingTabId = "tab_C";
  const auto presentation = present(Sheet::renameTab);
  model->renameTabName = "Typed but not wanted";
  // Reset works from the presented id alone, ignores the field, sets userRenamed to false and
  // closes the sheet.
  model->resetTabTitle(presentation.id);

  const auto tab = tabNamed("tab_C");
  EXPECT_EQ(tab.userRenamed, std::optional<bool>(false));
  EXPECT_NE(tab.title, "Typed but not wanted");
  EXPECT_NE(tab.title, "My own title");
  EXPECT_FALSE(controller->renamingTabId.get());
}

TEST_F(SheetsTest, RenameTabWithBlankTextChangesNothingButCloses) {
  controller->renamingTabId = "tab_C";
  const auto presentation = present(Sheet::renameTab);
  model->renameTabName = " \n ";
  const std::size_t savesBefore = saves.size();
  // Blank text leaves the title as it was and records no save, but the sheet still closes.
  model->commitPrimary(presentation);
  EXPECT_EQ(tabNamed("tab_C").title, "Gamma");
  EXPECT_EQ(saves.size(), savesBefore);
  EXPECT_FALSE(controller->renamingTabId.get());
}

}  // namespace
}  // namespace nb
