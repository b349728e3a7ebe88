/*
 * Tests UserIdScript::currentUserId, a coroutine that evaluates UserIdScript::source in the given
 * view and yields an id only when the page answers with a string. readInto stores the result
 * through a doubly optional value: the outer level stays empty until the coroutine finishes, and
 * the inner one is empty when there is no id. The manual executor and the fake view's withheld
 * answers show the coroutine waiting for the page. Each call evaluates again and reuses no earlier
 * answer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Nimbaro/web/UserIdScript.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/web/FakeWebView.hpp"

namespace nb {
namespace {

using Answer = FakeWebView::Answer;

// Assigns only after the await completes, so an empty outer optional means the read has not
// finished.
Task<void> readInto(std::shared_ptr<WebView> view, std::optional<std::optional<std::string>>* out) {
  auto id = co_await UserIdScript::currentUserId(std::move(view));
  *out = std::move(id);
}

class UserIdScriptTest : public testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor scoped{executor};
};

TEST_F(UserIdScriptTest, OnlyATextResultIsAUserId) {
  struct Case {
    const char* name;
    Answer answer;
    std::optional<std::string> id;
  };
  // Only a string result becomes an id; null, numbers, undefined and a script error all give no
  // id.
  const Case cases[] = {
      {"text", Answer::result(JSValue::string("user_2abc")), "user_2abc"},
      {"null", Answer::result(JSValue::null()), std::nullopt},
      {"number", Answer::result(JSValue::number(42)), std::nullopt},
      {"undefined", Answer::result(JSValue::undefined()), std::nullopt},
      {"error", Answer::failure("ReferenceError"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto view = FakeWebView::make();
    std::optional<std::optional<std::string>> out;
    spawn(readInto(view, &out));
    executor.runUntilIdle();
    // The script is sent as soon as the coroutine runs, while the page's answer is still held
    // back.
    ASSERT_EQ(view->evaluatedScripts().size(), 1u) << c.name;
    EXPECT_EQ(view->evaluatedScripts()[0], std::string(UserIdScript::source)) << c.name;
    EXPECT_FALSE(out.has_value()) << c.name << ": answered before the page did";
    // Releasing the answer lets the next executor run resume the coroutine.
    view->answerNext(c.answer);
    executor.runUntilIdle();
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(*out, c.id) << c.name;
  }
}

TEST_F(UserIdScriptTest, WithoutAViewNothingIsEvaluated) {
  std::optional<std::optional<std::string>> out;
  // With a null view the read still completes, with no id and nothing evaluated.
  spawn(readInto(nullptr, &out));
  executor.runUntilIdle();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, std::nullopt);
}

TEST_F(UserIdScriptTest, EveryCallAsksThePageAgain) {
  auto view = FakeWebView::make();
  view->setResponder(
      [](const FakeWebView::Evaluation&) { return Answer::result(JSValue::string("u1")); });
  std::optional<std::optional<std::string>> first, second;
  spawn(readInto(view, &first));
  executor.runUntilIdle();
  spawn(readInto(view, &second));
  executor.runUntilIdle();
  // Two calls evaluate twice even though the page answers the same both times.
  EXPECT_EQ(view->evaluatedScripts().size(), 2u);
  EXPECT_EQ(first, std::optional<std::optional<std::string>>(std::string("u1")));
  EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace nb
