/*
 * Tests TaskContext and its cancellation handlers. cancel runs each still-registered handler once,
 * in registration order, and a Registration takes its handler out when it is reset or destroyed. A
 * handler registered on an already cancelled context runs at once, and markDone makes later cancel
 * calls do nothing. A Registration may be reset after the context's last shared_ptr is released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/Cancellation.hpp"

namespace nb {
namespace {

class TaskContextTest : public testing::Test {
 protected:
  std::shared_ptr<TaskContext> ctx = std::make_shared<TaskContext>();
  std::vector<std::string> calls;

  std::function<void()> note(std::string what) {
    return [this, what] { calls.push_back(what); };
  }
};

TEST_F(TaskContextTest, HandlersRunOnceInOrderUnlessTheirRegistrationIsGone) {
  auto a = TaskContext::onCancel(ctx, note("a"));
  std::optional<TaskContext::Registration> b = TaskContext::onCancel(ctx, note("b"));
  auto c = TaskContext::onCancel(ctx, note("c"));
  b.reset();  // that await finished normally
  ctx->cancel();
  // The second cancel runs nothing more: each handler runs once.
  ctx->cancel();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(ctx->isCancelled());

  auto late = TaskContext::onCancel(ctx, note("late"));  // already cancelled: at once
  EXPECT_EQ(calls.back(), "late");
}

TEST_F(TaskContextTest, AHandlerCanEndAnotherAwaitBeforeItIsCalled) {
  std::optional<TaskContext::Registration> second;
  auto first = TaskContext::onCancel(ctx, [&] {
    calls.push_back("first");
    // Removing second while cancel is running, before its turn, keeps it from being called.
    second.reset();
  });
  second = TaskContext::onCancel(ctx, note("second"));
  ctx->cancel();
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST_F(TaskContextTest, AThrowingHandlerDoesNotStopTheOthers) {
  auto a = TaskContext::onCancel(ctx, [] { throw std::runtime_error("handler failed"); });
  auto b = TaskContext::onCancel(ctx, note("b"));
  // b still runs, and the handler's exception comes out of cancel afterwards.
  EXPECT_THROW(ctx->cancel(), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
}

TEST_F(TaskContextTest, RegistrationsOutliveTheirContextSafely) {
  auto r = TaskContext::onCancel(ctx, note("never"));
  TaskContext::Registration moved = std::move(r);
  ctx.reset();
  moved.reset();  // the context is gone: nothing to remove from
  EXPECT_TRUE(calls.empty());
}

TEST_F(TaskContextTest, AFinishedContextIgnoresCancel) {
  auto r = TaskContext::onCancel(ctx, note("never"));
  ctx->markDone();
  ctx->cancel();
  // After markDone, cancel does not even mark the context cancelled.
  EXPECT_FALSE(ctx->isCancelled());
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace nb
