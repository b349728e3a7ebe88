// Dropping a dragged tab on another tab item: the payload, the checks and the move.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/web/TabReorderDropDelegate.hpp"
#include "unit/views/ViewsFixture.hpp"

namespace nb {
namespace {

using Delegate = TabReorderDropDelegate;
using Provider = TabReorderDropDelegate::ItemProvider;
using test::idsOf;
using test::makeTab;
using test::makeWorkspace;

// The shown workspace holds A, B and C with A active. A second workspace holds only X, so the
// tests can drop a tab from outside.
class DropTest : public test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    WorkspaceStore::Payload payload;
    payload.activeWorkspaceId = "wks_default";
    payload.workspaces = {
        makeWorkspace("wks_default", "Nimbaro",
                      {makeTab("tab_A"), makeTab("tab_B"), makeTab("tab_C")}, "tab_A"),
        makeWorkspace("wks_other", "Other", {makeTab("tab_X")}, "tab_X"),
    };
    start(payload);
  }

  std::vector<std::string> order() const { return idsOf(workspaceNamed("wks_default")); }

  // Drops `dragged` (as a tab item's drag payload) on the item of `target`.
  bool drop(const std::string& dragged, const std::string& target) {
    // The payload comes from the tab's own drag provider. This drop takes performDrop's default
    // side, which the cases below show is "before".
    Delegate::DropInfo info{{tabDragItemProvider(tabNamed(dragged))}};
    return Delegate(target, *controller).performDrop(info);
  }

  // This provider declares only an image type, and its loader answers with an error and no text.
  static Provider image() {
    return Provider({"public.png"}, [](const Provider::StringCompletion& done) {
      done(std::nullopt, std::string("not text"));
    });
  }
};

TEST_F(DropTest, TheDraggedTabLandsJustBeforeTheTarget) {
  struct Case {
    const char* dragged;
    const char* target;
    std::vector<std::string> order;
  };
  // Worked through: for "A on C", A is taken out, leaving B, C, and then inserted before C, giving
  // B, A, C.
  const Case cases[] = {
      {"tab_C", "tab_A", {"tab_C", "tab_A", "tab_B"}},
      {"tab_A", "tab_C", {"tab_B", "tab_A", "tab_C"}},
      {"tab_B", "tab_C", {"tab_A", "tab_B", "tab_C"}},  // already just before C
  };
  const auto initial = current();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " on " + c.target);
    // The starting payload is restored before each case, so every case begins from A, B, C.
    controller->payload = initial;
    EXPECT_TRUE(drop(c.dragged, c.target));
    // The move is applied only when the executor runs, so it has to run before the order is read.
    executor.runUntilIdle();
    EXPECT_EQ(order(), c.order);
  }
}

// On an item's trailing half the tab lands just after it: the only way into the last place.
TEST_F(DropTest, OnTheTrailingHalfTheDraggedTabLandsJustAfterTheTarget) {
  struct Case {
    const char* dragged;
    const char* target;
    std::vector<std::string> order;
  };
  // Dropping on itself, dropping after the tab already in front, and dropping a tab of the other
  // workspace are all still accepted with true. They just leave the order as it was.
  const Case cases[] = {
      {"tab_A", "tab_C", {"tab_B", "tab_C", "tab_A"}},  // into the last place
      {"tab_B", "tab_C", {"tab_A", "tab_C", "tab_B"}},
      {"tab_C", "tab_A", {"tab_A", "tab_C", "tab_B"}},
      {"tab_B", "tab_A", {"tab_A", "tab_B", "tab_C"}},  // already just after A
      {"tab_C", "tab_C", {"tab_A", "tab_B", "tab_C"}},  // on itself
      {"tab_X", "tab_A", {"tab_A", "tab_B", "tab_C"}},  // not of this workspace
  };
  const auto initial = current();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " after " + c.target);
    controller->payload = initial;
    Delegate::DropInfo info{{Provider::plainText(c.dragged)}};
    EXPECT_TRUE(Delegate(c.target, *controller).performDrop(info, Delegate::Side::after));
    executor.runUntilIdle();
    EXPECT_EQ(order(), c.order);
  }
  // The trailing half starts exactly at the midpoint: 50 of 100 is after, 49.9 is before. A zero
  // width always gives before.
  EXPECT_EQ(Delegate::sideOf(10, 100), Delegate::Side::before);
  EXPECT_EQ(Delegate::sideOf(49.9, 100), Delegate::Side::before);
  EXPECT_EQ(Delegate::sideOf(50, 100), Delegate::Side::after);
  EXPECT_EQ(Delegate::sideOf(99, 100), Delegate::Side::after);
  EXPECT_EQ(Delegate::sideOf(5, 0), Delegate::Side::before);
}

TEST_F(DropTest, TheOrderChangesOnlyAfterTheDropHasReturned) {
  EXPECT_TRUE(drop("tab_C", "tab_A"));
  // Right after performDrop returns, the order is still the old one. The move was only scheduled
  // on the executor.
  EXPECT_EQ(order(), (std::vector<std::string>{"tab_A", "tab_B", "tab_C"}));
  executor.runUntilIdle();
  EXPECT_EQ(order(), (std::vector<std::string>{"tab_C", "tab_A", "tab_B"}));
}

TEST_F(DropTest, ATabDroppedOnItselfNeverReachesTheController) {
  const std::size_t savesBefore = saves.size();
  EXPECT_TRUE(drop("tab_B", "tab_B"));
  executor.runUntilIdle();
  EXPECT_EQ(order(), (std::vector<std::string>{"tab_A", "tab_B", "tab_C"}));
  // Any move, even one that changes nothing, would have been saved.
  EXPECT_EQ(saves.size(), savesBefore);
}

TEST_F(DropTest, OnlyPlainTextIsAccepted) {
  const Delegate delegate("tab_A", *controller);
  const Delegate::DropInfo images{{image()}};
  // An image-only drop and an empty drop both fail validation, and performing the image-only drop
  // returns false.
  EXPECT_FALSE(delegate.validateDrop(images));
  EXPECT_FALSE(delegate.performDrop(images));
  EXPECT_FALSE(delegate.validateDrop(Delegate::DropInfo{}));

  const Delegate::DropInfo mixed{{image(), Provider::plainText("tab_C")}};
  // One plain-text item is enough. The image item beside it is ignored, and C lands before A.
  EXPECT_TRUE(delegate.validateDrop(mixed));
  EXPECT_TRUE(delegate.performDrop(mixed));
  executor.runUntilIdle();
  EXPECT_EQ(order(), (std::vector<std::string>{"tab_C", "tab_A", "tab_B"}));
}

TEST_F(DropTest, TextTypesConformToPlainText) {
  for (const char* type :
       {"public.text", "public.plain-text", "public.utf8-plain-text", "public.utf16-plain-text"}) {
    EXPECT_TRUE(Provider({type}, {}).conformsTo(Delegate::plainTextType)) << type;
  }
  // "public.texts" fails even though it starts with "public.text". Conformance is by type, not by
  // prefix.
  for (const char* type : {"public.png", "public.url", "public.html", "public.texts"}) {
    EXPECT_FALSE(Provider({type}, {}).conformsTo(Delegate::plainTextType)) << type;
  }
}

TEST_F(DropTest, OnlyTheFirstTextItemCounts) {
  // Only C, the first text item, is read, so B's item has no effect on the order.
  const Delegate::DropInfo two{{Provider::plainText("tab_C"), Provider::plainText("tab_B")}};
  EXPECT_TRUE(Delegate("tab_A", *controller).performDrop(two));
  executor.runUntilIdle();
  EXPECT_EQ(order(), (std::vector<std::string>{"tab_C", "tab_A", "tab_B"}));
}

TEST_F(DropTest, TakenDropsThatNameNoTabLeaveTheOrder) {
  struct Case {
    const char* name;
    Provider item;
  };
  const std::vector<Case> cases = {
      {"text from a page", Provider::plainText("some words from a page")},
      {"a tab of another workspace", Provider::plainText("tab_X")},
      {"a load that fails", Provider({"public.utf8-plain-text"},
                                     [](const Provider::StringCompletion& done) {
                                       done(std::nullopt, std::string("gone"));
                                     })},
      {"no loader at all", Provider({"public.plain-text"}, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each of these drops is still accepted with true. When the text names no tab of this
    // workspace, or the load fails or is missing, the order stays as it was.
    EXPECT_TRUE(Delegate("tab_A", *controller).performDrop(Delegate::DropInfo{{c.item}}));
    executor.runUntilIdle();
    EXPECT_EQ(order(), (std::vector<std::string>{"tab_A", "tab_B", "tab_C"}));
  }
  // Text naming the other workspace's tab also leaves that workspace's own order alone.
  EXPECT_EQ(idsOf(workspaceNamed("wks_other")), (std::vector<std::string>{"tab_X"}));
}

TEST_F(DropTest, ALoadThatAnswersLaterStillMoves) {
  Provider::StringCompletion pending;
  const Provider late({"public.utf8-plain-text"},
                      [&pending](Provider::StringCompletion done) { pending = std::move(done); });
  EXPECT_TRUE(Delegate("tab_A", *controller).performDrop(Delegate::DropInfo{{late}}));
  // The loader has only stored its completion. Running the executor changes nothing until the
  // completion is called.
  executor.runUntilIdle();
  EXPECT_EQ(order(), (std::vector<std::string>{"tab_A", "tab_B", "tab_C"}));
  ASSERT_TRUE(pending);
  // The late answer still moves B in front of A once the executor runs again.
  pending(std::string("tab_B"), std::nullopt);
  executor.runUntilIdle();
  EXPECT_EQ(order(), (std::vector<std::string>{"tab_B", "tab_A", "tab_C"}));
}

TEST_F(DropTest, TheDragPayloadIsExactlyTheTabId) {
  const std::string id = controller->openNewTab(WorkspaceStore::defaultURL());
  // The id is 40 characters: a 4-character prefix plus 36 more.
  ASSERT_EQ(id.size(), 4u + 36u);
  const Provider provider = tabDragItemProvider(tabNamed(id));
  EXPECT_TRUE(provider.conformsTo(Delegate::plainTextType));
  std::optional<std::string> loaded;
  // loaded is checked without running the executor, which shows this provider answers inside
  // loadString.
  provider.loadString([&](std::optional<std::string> text, std::optional<std::string>) {
    loaded = std::move(text);
  });
  EXPECT_EQ(loaded, std::optional<std::string>(id));
}

}  // namespace
}  // namespace nb
