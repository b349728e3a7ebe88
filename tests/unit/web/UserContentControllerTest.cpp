/*
 * Tests UserContentController's registry of named script-message handlers: name checks, refusal of
 * duplicates and nulls, dispatch by name, removal during a callback, and the changed signal.
 * Recorder stores each ScriptMessage it receives and can then run a hook, which lets a test act on
 * the controller from inside dispatch.
 */
#include <gtest/gtest.h>

#include "platform/web/UserContentController.hpp"

namespace nb {
namespace {

class Recorder : public ScriptMessageHandler {
 public:
  std::vector<ScriptMessage> messages;
  std::function<void()> onMessage;
  void didReceiveScriptMessage(const ScriptMessage& m) override {
    messages.push_back(m);
    if (onMessage) onMessage();
  }
};

TEST(UserContentController, HandlerNamesMustBePlainIdentifiers) {
  UserContentController controller;
  struct Case {
    const char* name;
    bool accepted;
  };
  // The accepted names start with a letter, underscore or dollar sign. Empty, digit-first,
  // hyphenated, spaced, quote-carrying and non-ASCII names all throw invalid_argument.
  const Case cases[] = {
      {"nbMacBridge", true}, {"_x1", true},  {"$h", true},   {"", false},
      {"1abc", false},       {"a-b", false}, {"a b", false}, {"a\"];alert(1)", false},
      {"ä", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto add = [&] { controller.addScriptMessageHandler(std::make_shared<Recorder>(), c.name); };
    if (c.accepted) {
      EXPECT_NO_THROW(add());
      EXPECT_TRUE(controller.hasScriptMessageHandler(c.name));
    } else {
      EXPECT_THROW(add(), std::invalid_argument);
    }
  }
}

TEST(UserContentController, RefusesASecondHandlerOfTheSameName) {
  UserContentController controller;
  controller.addScriptMessageHandler(std::make_shared<Recorder>(), "probe");
  EXPECT_THROW(controller.addScriptMessageHandler(std::make_shared<Recorder>(), "probe"),
               std::invalid_argument);
  // A null handler is refused too; it uses a fresh name so that the duplicate rule is not what
  // throws.
  EXPECT_THROW(controller.addScriptMessageHandler(nullptr, "other"), std::invalid_argument);
}

TEST(UserContentController, DispatchesByNameAndDropsUnknownNames) {
  UserContentController controller;
  auto a = std::make_shared<Recorder>();
  auto b = std::make_shared<Recorder>();
  controller.addScriptMessageHandler(a, "a");
  controller.addScriptMessageHandler(b, "b");
  // The fields in order are name, body, origin, origin host and main-frame flag.
  controller.dispatchScriptMessage({"b", 1, "https://h", "h", true});
  // An unknown name is dropped without throwing and reaches neither handler.
  controller.dispatchScriptMessage({"nobody", 2, "https://h", "h", true});
  EXPECT_TRUE(a->messages.empty());
  ASSERT_EQ(b->messages.size(), 1u);
  EXPECT_EQ(b->messages[0].body, 1);

  controller.removeScriptMessageHandler("b");
  // Once removed, the name no longer routes to b, whose count stays at one.
  controller.dispatchScriptMessage({"b", 3, "https://h", "h", true});
  EXPECT_EQ(b->messages.size(), 1u);
}

TEST(UserContentController, AHandlerMayRemoveItselfWhileHandling) {
  UserContentController controller;
  std::weak_ptr<Recorder> weak;
  {
    // The only outside strong reference lives in this block, so after it closes the controller
    // alone keeps the handler alive.
    auto handler = std::make_shared<Recorder>();
    weak = handler;
    handler->onMessage = [&] { controller.removeAllScriptMessageHandlers(); };
    controller.addScriptMessageHandler(handler, "probe");
  }
  controller.dispatchScriptMessage({"probe", nullptr, "null", std::nullopt, true});
  // Removing every handler from inside the callback must not destroy the handler in mid-call. Once
  // dispatch returns, the last reference is gone.
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(controller.hasScriptMessageHandler("probe"));
}

TEST(UserContentController, EveryChangeIsAnnounced) {
  UserContentController controller;
  int changes = 0;
  auto s = controller.changed.connect([&] { ++changes; });
  controller.addUserScript({"1;"});
  controller.addScriptMessageHandler(std::make_shared<Recorder>(), "probe");
  controller.removeScriptMessageHandler("absent");  // nothing changed
  controller.removeScriptMessageHandler("probe");
  controller.removeAllUserScripts();
  // Four announcements are counted: the added script, the added handler, the real removal and the
  // clearing of scripts. Removing an absent name counts for nothing.
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(controller.userScripts().empty());
}

}  // namespace
}  // namespace nb
