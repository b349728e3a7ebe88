/*
 * Exercises Published values and their subscriptions. Assigning a field of an ObservableObject
 * first fires the object's objectWillChange and then passes the new value to the field's
 * subscribers. subscribe replays the current value first, subscribeRemovingDuplicates also drops a
 * value equal to the last one it delivered, and onChange sees assignments only. The remaining
 * tests fix the lifetime rules of Subscription: it ends on cancel or destruction, moving it does
 * not end it, a handler may cancel another subscription or destroy the model mid-emission, and a
 * subscription may outlive its publisher.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"

namespace nb {
namespace {

// Each field is given the model as owner, and the test below shows assignments to either field
// firing the model's objectWillChange.
struct Model : ObservableObject {
  Published<int> count{0, this};
  Published<std::string> title{"start", this};
};

TEST(Published, SubscribersGetTheCurrentValueThenEveryAssignment) {
  Model m;
  std::vector<int> all, distinct, later;
  auto a = m.count.subscribe([&](const int& v) { all.push_back(v); });
  auto d = m.count.subscribeRemovingDuplicates([&](const int& v) { distinct.push_back(v); });
  auto l = m.count.onChange([&](const int& v) { later.push_back(v); });
  // Trace for distinct: the replayed 0, then 1, the second 1 dropped, 2, the second 2 dropped, and
  // the final 1 kept because it differs from the 2 before it.
  for (int v : {1, 1, 2, 2, 1}) m.count = v;
  EXPECT_EQ(all, (std::vector<int>{0, 1, 1, 2, 2, 1}));
  EXPECT_EQ(distinct, (std::vector<int>{0, 1, 2, 1}));
  EXPECT_EQ(later, (std::vector<int>{1, 1, 2, 2, 1}));
  EXPECT_EQ(m.count.get(), 1);
}

TEST(Published, ObjectWillChangeFiresBeforeTheValueChanges) {
  Model m;
  std::vector<std::string> seen;
  // The handler reads the title at the moment the signal fires. It sees "start" and then "next",
  // so the signal comes before the store, and the later count assignment fires while the title
  // already reads "next".
  auto s = m.objectWillChange.connect([&] { seen.push_back(m.title.get()); });
  m.title = "next";
  m.count = 3;
  EXPECT_EQ(seen, (std::vector<std::string>{"start", "next"}));
}

TEST(Published, EndedSubscriptionsAreNotCalled) {
  Published<int> p(0);
  int calls = 0;
  auto cancelled = p.onChange([&](const int&) { ++calls; });
  {
    auto scoped = p.onChange([&](const int&) { calls += 100; });
  }
  cancelled.cancel();
  p = 1;
  EXPECT_EQ(calls, 0);

  Subscription moved = p.onChange([&](const int&) { ++calls; });
  Subscription target;
  target = std::move(moved);  // the subscription moves, it does not end
  p = 2;
  EXPECT_EQ(calls, 1);
}

TEST(Published, AHandlerMayEndAnotherSubscriptionWhileCalled) {
  Published<int> p(0);
  std::vector<std::string> calls;
  Subscription second;
  auto first = p.onChange([&](const int&) {
    calls.push_back("first");
    second.cancel();
  });
  second = p.onChange([&](const int&) { calls.push_back("second"); });
  p = 1;
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(Published, AHandlerMayDestroyTheModelWhileCalled) {
  auto model = std::make_unique<Model>();
  int calls = 0;
  auto s1 = model->objectWillChange.connect([&] {
    ++calls;
    model.reset();  // e.g. a window closes and drops its model
  });
  auto s2 = model->objectWillChange.connect([&] { ++calls; });
  Model* raw = model.get();
  // Emission goes through a raw pointer because the first handler resets the owning unique_ptr
  // mid-emission, and the second handler must then not run, which leaves one call.
  raw->objectWillChange.emit();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(model, nullptr);
}

TEST(Published, SubscriptionsMayOutliveThePublisher) {
  Subscription s;
  {
    Published<int> p(0);
    s = p.onChange([](const int&) {});
  }
  s.cancel();  // must not touch the gone publisher
}

}  // namespace
}  // namespace nb
