/*
 * Tests a name-keyed observer centre whose posts are queued on the installed main executor and
 * delivered only when that executor runs. The fixture installs a ManualExecutor before building
 * the centre. record() adds observers that append "label:name:object" to calls, using the object
 * only when it holds a std::string. The tests pin down delivery in registration order and which
 * observers a queued post reaches: those added after a post miss it, and those removed before
 * delivery are skipped. They also cover nested posts being queued, delivery on the executor's
 * thread for posts made elsewhere, and queued deliveries being dropped once the centre is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace nb {
namespace {

class NotificationCenterTest : public testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  NotificationCenter center;
  std::vector<std::string> calls;

  // Returns the token so a test can remove the observer later; a post with no string object
  // records an empty tail, e.g. "kept:n:".
  NotificationCenter::ObserverToken record(const std::string& name, const std::string& label) {
    return center.addObserver(name, [this, label](const Notification& n) {
      std::string object;
      if (const auto* s = std::any_cast<std::string>(&n.object)) object = *s;
      calls.push_back(label + ":" + n.name + ":" + object);
    });
  }
};

// post returns before any observer runs; the second runUntilIdle shows the queued delivery was
// used up.
TEST_F(NotificationCenterTest, DeliversOnTheExecutorNeverInline) {
  auto token = record("nbTickerChanged", "a");
  EXPECT_TRUE(token.valid());
  center.post("nbTickerChanged", std::string("NVDA"));
  EXPECT_TRUE(calls.empty());
  executor.runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"a:nbTickerChanged:NVDA"}));
  executor.runUntilIdle();
  EXPECT_EQ(calls.size(), 1u);  // delivered once
}

TEST_F(NotificationCenterTest, RoutesByNameInRegistrationOrder) {
  record("one", "first");
  record("two", "other");
  record("one", "second");
  center.post("one", std::string("x"));
  center.post("none");  // nobody listens: nothing happens
  executor.runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"first:one:x", "second:one:x"}));
}

// A removal made after posting but before the executor runs wins over both queued posts; removing
// twice or removing a default token has no effect.
TEST_F(NotificationCenterTest, RemovedObserversAreNotCalledForQueuedPosts) {
  auto gone = record("n", "gone");
  record("n", "kept");
  center.post("n");
  center.post("n");
  center.removeObserver(gone);
  executor.runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"kept:n:", "kept:n:"}));

  center.removeObserver(gone);                                 // twice: ignored
  center.removeObserver(NotificationCenter::ObserverToken());  // never valid: ignored
}

// The first observer was added first, so it runs first; its removal of the second during the same
// delivery stops that call.
TEST_F(NotificationCenterTest, AnObserverCanRemoveAnotherDuringDelivery) {
  NotificationCenter::ObserverToken second;
  center.addObserver("n", [&](const Notification&) {
    calls.push_back("first");
    center.removeObserver(second);
  });
  second = record("n", "second");
  center.post("n");
  executor.runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

// The late observer is added before the executor runs yet is not called, so a post reaches only
// the observers present when it was made.
TEST_F(NotificationCenterTest, ObserversAddedAfterAPostDoNotGetIt) {
  record("n", "early");
  center.post("n", std::string("1"));
  record("n", "late");
  executor.runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"early:n:1"}));
}

// A post made inside a handler runs only after the handler returns, never in the middle of it.
TEST_F(NotificationCenterTest, PostsFromAHandlerAreQueuedNotNested) {
  center.addObserver("outer", [&](const Notification&) {
    calls.push_back("outer begins");
    center.post("inner");
    calls.push_back("outer ends");
  });
  record("inner", "inner");
  center.post("outer");
  executor.runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"outer begins", "outer ends", "inner:inner:"}));
}

// Four threads post 1000 ints in all. delivered is a plain int because only the executor's thread
// runs the handler, which offThread staying 0 confirms.
TEST_F(NotificationCenterTest, PostsFromOtherThreadsArriveOnTheExecutorThread) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 250;
  const auto mainThread = std::this_thread::get_id();
  int delivered = 0;
  std::atomic<int> offThread{0};
  center.addObserver("tick", [&](const Notification& n) {
    if (std::this_thread::get_id() != mainThread) offThread++;
    if (std::any_cast<int>(&n.object)) ++delivered;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) center.post("tick", t * kPosts + i);
    });
  }
  // The executor runs before the threads are joined, so deliveries happen while posts are still
  // arriving.
  EXPECT_TRUE(executor.runUntil([&] { return delivered == kThreads * kPosts; }));
  for (auto& th : threads) th.join();
  executor.runUntilIdle();
  EXPECT_EQ(delivered, kThreads * kPosts);
  EXPECT_EQ(offThread.load(), 0);
}

// The centre is destroyed at the closing brace with one post still queued; running the executor
// afterwards must call nothing.
TEST(NotificationCenterLifetime, QueuedDeliveryAfterTheCentreIsGoneIsDropped) {
  ManualExecutor executor;
  ScopedMainExecutor installed(executor);
  int calls = 0;
  {
    NotificationCenter center;
    center.addObserver("n", [&](const Notification&) { ++calls; });
    center.post("n");
  }
  executor.runUntilIdle();
  EXPECT_EQ(calls, 0);
}

// defaultCenter returns the same object on every call.
TEST(NotificationCenterDefault, IsOneSharedCentre) {
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace nb
