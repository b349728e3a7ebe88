// The application's scenes and menu additions as NimbaroApp declares them.
#include <gtest/gtest.h>

#include <variant>

#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "platform/async/ManualExecutor.hpp"

namespace nb {
namespace {

TEST(NimbaroAppScenesTest, DeclaresTheMainWindowTheMenuBarItemAndTheSettingsWindowInOrder) {
  ManualExecutor executor;
  ScopedMainExecutor installed(executor);
  // The app is built with a main executor installed, and its delegate exists as soon as it is
  // constructed.
  NimbaroApp app;
  ASSERT_TRUE(app.appDelegate);

  const std::vector<Scene> scenes = app.body();
  // Three scenes, in this order: the main window group, the menu bar extra and the settings
  // window.
  ASSERT_EQ(scenes.size(), 3u);

  const auto* main = std::get_if<WindowGroupScene>(&scenes[0]);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->title, "Nimbaro");
  EXPECT_EQ(main->defaultSize, (Size{1440, 900}));
  EXPECT_EQ(main->minimumSize, (Size{1024, 700}));
  EXPECT_TRUE(main->makeContent);
  // onOpenURL is the hook that deep links arrive through.
  EXPECT_TRUE(main->onOpenURL);

  EXPECT_TRUE(std::holds_alternative<MenuBarExtraScene>(scenes[1]));

  const auto* settings = std::get_if<SettingsWindowScene>(&scenes[2]);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->minimumSize, (Size{520, 360}));
  EXPECT_TRUE(settings->makeContent);
}

TEST(NimbaroAppScenesTest, PlacesCheckForUpdatesRightAfterAbout) {
  ManualExecutor executor;
  ScopedMainExecutor installed(executor);
  // Exactly one command group, placed after the app-info item, holding a single item with an
  // action.
  const std::vector<CommandGroup> groups = NimbaroApp().mainWindowCommands();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].placement, CommandGroup::Placement::afterAppInfo);
  ASSERT_EQ(groups[0].items.size(), 1u);
  EXPECT_EQ(groups[0].items[0].title, "Check for Updates…");
  EXPECT_TRUE(groups[0].items[0].action);  // the updater's check
}

}  // namespace
}  // namespace nb
