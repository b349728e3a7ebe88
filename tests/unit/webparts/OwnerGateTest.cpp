/*
 * Tests OwnerGate, which reads a flag from the current page by evaluating flagScript and publishes
 * whether trading may be seen through canSeeTrading. allowsTrading turns a script result or error
 * into that boolean. refresh only starts the evaluation, and the value changes once the executor
 * delivers the answer. Subscribers are told only when the value changes. The view is asked for
 * afresh at each refresh, and an answer that arrives after the gate is destroyed is ignored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Nimbaro/web/OwnerGate.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/web/FakeWebView.hpp"

namespace nb {
namespace {

using Answer = FakeWebView::Answer;

TEST(OwnerGateResult, OnlyTheNumberOneAllowsTrading) {
  struct ResultCase {
    const char* name;
    std::optional<JSValue> result;
    std::optional<std::string> error;
    bool allowed;
  };
  // Only the number 1 allows trading; true, the string "1", other numbers, undefined, no result
  // and any error all deny it.
  const ResultCase cases[] = {
      {"one", JSValue::number(1), std::nullopt, true},
      {"zero", JSValue::number(0), std::nullopt, false},
      {"two", JSValue::number(2), std::nullopt, false},
      {"true", JSValue::boolean(true), std::nullopt, false},
      {"text 1", JSValue::string("1"), std::nullopt, false},
      {"undefined", JSValue::undefined(), std::nullopt, false},
      {"no result", std::nullopt, std::nullopt, false},
      {"error", std::nullopt, "TypeError", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OwnerGate::allowsTrading(c.result, c.error), c.allowed) << c.name;
  }
}

class OwnerGateTest : public testing::Test {
 protected:
  OwnerGateTest() {
    // Counts every published change, so tests can check that equal values do not notify.
    subscription = gate.canSeeTrading.onChange([this](const bool&) { ++changes; });
  }

  // Answers every flag read with `answer`.
  void pageAnswers(Answer answer) {
    view->setResponder([answer](const FakeWebView::Evaluation&) { return answer; });
  }

  ManualExecutor executor;
  ScopedMainExecutor scoped{executor};
  std::shared_ptr<FakeWebView> view = FakeWebView::make();
  // The gate's provider returns this pointer, so tests can swap or clear the view between
  // refreshes.
  std::shared_ptr<WebView> current = view;
  OwnerGate gate{[this] { return current; }};
  Subscription subscription;
  int changes = 0;
};

TEST_F(OwnerGateTest, ReadsTheFlagWithoutHoldingTheCaller) {
  pageAnswers(Answer::result(JSValue::number(1)));
  gate.refresh();
  ASSERT_EQ(view->evaluations.size(), 1u);
  EXPECT_EQ(view->evaluations[0].script, std::string(OwnerGate::flagScript));
  // Still false right after refresh, because the answer is applied only when the executor runs.
  EXPECT_FALSE(gate.canSeeTrading.get());
  executor.runUntilIdle();
  EXPECT_TRUE(gate.canSeeTrading.get());
  EXPECT_EQ(changes, 1);
}

TEST_F(OwnerGateTest, WithoutAViewTheFlagKeepsItsValue) {
  gate.publish(true);
  // Clears the change from publish(true) so that only changes caused by the refresh are counted.
  changes = 0;
  current.reset();
  gate.refresh();
  executor.runUntilIdle();
  EXPECT_TRUE(gate.canSeeTrading.get());
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(view->evaluations.empty());
}

TEST_F(OwnerGateTest, AScriptErrorAfterTrueTurnsItFalse) {
  gate.publish(true);
  // A failed evaluation counts as a denial, so a true value is withdrawn.
  pageAnswers(Answer::failure("ReferenceError: Can't find variable"));
  gate.refresh();
  executor.runUntilIdle();
  EXPECT_FALSE(gate.canSeeTrading.get());
}

TEST_F(OwnerGateTest, ThreeEqualReadsNotifyAtMostOnce) {
  pageAnswers(Answer::result(JSValue::number(1)));
  for (int i = 0; i < 3; ++i) gate.refresh();
  executor.runUntilIdle();
  EXPECT_EQ(changes, 1);
  for (int i = 0; i < 3; ++i) gate.refresh();
  executor.runUntilIdle();
  // Three further reads of 1 while already true cause no notification.
  EXPECT_EQ(changes, 1) << "none when the flag was true already";
}

TEST_F(OwnerGateTest, ReadsTheViewCurrentAtEachRefresh) {
  auto other = FakeWebView::make();
  gate.refresh();
  current = other;
  gate.refresh();
  EXPECT_EQ(view->evaluations.size(), 1u);
  EXPECT_EQ(other->evaluations.size(), 1u);
}

TEST(OwnerGateLifetime, AnAnswerAfterTheGateIsGoneIsDropped) {
  ManualExecutor executor;
  ScopedMainExecutor scoped{executor};
  auto view = FakeWebView::make();
  {
    // The captured view outlives the gate, so an answer can still arrive after the gate is gone.
    OwnerGate gate{[view] { return std::shared_ptr<WebView>(view); }};
    gate.refresh();
  }
  view->answerNext(Answer::result(JSValue::number(1)));
  EXPECT_NO_FATAL_FAILURE(executor.runUntilIdle());
}

}  // namespace
}  // namespace nb
