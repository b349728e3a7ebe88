/*
 * Tests for AsyncStream<std::string>, where Stream::make returns the consumer's stream and a
 * copyable producer Continuation. Values yielded before or while a task awaits next() arrive in
 * order; next() gives an empty optional at the end, or rethrows the error given to finish. A
 * ManualExecutor is installed as the main executor, so consumer tasks advance only inside
 * runUntilIdle, run or runUntil. The producer's onTermination handler reports whether the producer
 * side finished or the consumer side cancelled, and the tests check it runs exactly once per
 * stream.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/AsyncStream.hpp"
#include "platform/async/ManualExecutor.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using Stream = AsyncStream<std::string>;

// What the consumer saw and how the stream ended, for comparison in one go.
struct Consumed {
  std::vector<std::string> values;
  // ending stays empty while the consumer is still suspended in next().
  std::string ending;  // "end", "error: ...", "cancelled"
};

// drain takes the stream by value, so the task owns it. Each way out of the loop becomes text:
// "end" for an empty next(), "cancelled" for CancellationError, and "error: " plus the message for
// any other exception.
Task<void> drain(Stream stream, std::shared_ptr<Consumed> out) {
  try {
    while (auto v = co_await stream.next()) out->values.push_back(*v);
    out->ending = "end";
  } catch (const CancellationError&) {
    out->ending = "cancelled";
  } catch (const std::exception& e) {
    out->ending = std::string("error: ") + e.what();
  }
}

class AsyncStreamTest : public testing::Test {
 protected:
  ManualExecutor executor;
  // installed is declared after executor, so it is built after the executor and torn down before
  // it.
  ScopedMainExecutor installed{executor};
  std::vector<AsyncStreamTermination> terminations;

  std::pair<Stream, Stream::Continuation> makeWatched() {
    auto [stream, producer] = Stream::make();
    // Every termination reported by this producer is appended to terminations, in order.
    producer.onTermination([this](AsyncStreamTermination t) { terminations.push_back(t); });
    return {std::move(stream), producer};
  }
};

TEST_F(AsyncStreamTest, BuffersUntilConsumedThenEnds) {
  auto [stream, producer] = makeWatched();
  // Values yielded before any consumer exists are buffered and delivered once a task starts
  // awaiting.
  producer.yield("a");
  producer.yield("b");
  auto out = std::make_shared<Consumed>();
  TaskHandle h = spawn(drain(std::move(stream), out));
  executor.runUntilIdle();
  EXPECT_EQ(out->values, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out->ending, "");  // waiting for more

  producer.yield("c");
  executor.runUntilIdle();
  producer.finish();
  // A yield after finish is dropped. A second finish reports no second termination.
  producer.yield("after the end");  // dropped
  producer.finish();                // already finished
  executor.runUntilIdle();
  EXPECT_EQ(out->values, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(out->ending, "end");
  EXPECT_TRUE(h.isDone());
  EXPECT_EQ(terminations, (std::vector{AsyncStreamTermination::Finished}));
  EXPECT_TRUE(producer.isTerminated());
}

TEST_F(AsyncStreamTest, FinishWithErrorComesAfterTheBufferedValuesAndOnlyOnce) {
  auto [stream, producer] = makeWatched();
  producer.yield("a");
  // The error is delivered only after the buffered "a", and it still counts as Finished.
  producer.finish(std::make_exception_ptr(std::runtime_error("connection lost")));
  auto out = std::make_shared<Consumed>();
  executor.run(drain(std::move(stream), out));
  EXPECT_EQ(out->values, (std::vector<std::string>{"a"}));
  EXPECT_EQ(out->ending, "error: connection lost");
  EXPECT_EQ(terminations, (std::vector{AsyncStreamTermination::Finished}));

  struct Local {
    // After the error has been thrown once, a later next() returns empty instead of throwing
    // again.
    static Task<bool> endsAfterError(Stream s) {
      bool threw = false;
      try {
        co_await s.next();
      } catch (const std::runtime_error&) {
        threw = true;
      }
      co_return threw && !(co_await s.next()).has_value();
    }
  };
  auto [again, p2] = Stream::make();
  p2.finish(std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_TRUE(executor.run(Local::endsAfterError(std::move(again))));
}

// Every way the consumer side can give up ends the stream as Cancelled, exactly once.
TEST_F(AsyncStreamTest, ConsumerSideEndingsRunTheHandlerOnceWithCancelled) {
  struct Case {
    const char* name;
    std::function<void(Stream&, TaskHandle&)> giveUp;
    const char* ending;
  };
  // stream.cancel() makes the pending next() return empty, so the consumer sees "end". Cancelling
  // the task throws CancellationError instead. In both cases the second yield, queued before
  // giving up, is never seen.
  const Case cases[] = {
      {"stream.cancel()", [](Stream& s, TaskHandle&) { s.cancel(); }, "end"},
      {"task cancelled while awaiting next()", [](Stream&, TaskHandle& h) { h.cancel(); },
       "cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminations.clear();
    auto [stream, producer] = makeWatched();
    // The consumer awaits through a stream it does not own, so the test can cancel it.
    struct Local {
      static Task<void> consume(Stream* s, std::shared_ptr<Consumed> out) {
        try {
          while (auto v = co_await s->next()) out->values.push_back(*v);
          out->ending = "end";
        } catch (const CancellationError&) {
          out->ending = "cancelled";
        }
      }
    };
    auto out = std::make_shared<Consumed>();
    TaskHandle h = spawn(Local::consume(&stream, out));
    producer.yield("seen");
    executor.runUntilIdle();
    producer.yield("buffered, then given up");
    c.giveUp(stream, h);
    executor.runUntilIdle();
    EXPECT_TRUE(h.isDone());
    EXPECT_EQ(out->values, (std::vector<std::string>{"seen"}));
    EXPECT_EQ(out->ending, std::string(c.ending));
    // Cancelling and finishing after the stream has ended add no second termination.
    stream.cancel();
    producer.finish();
    EXPECT_EQ(terminations, (std::vector{AsyncStreamTermination::Cancelled}));
    EXPECT_TRUE(producer.isTerminated());
  }
}

TEST_F(AsyncStreamTest, DestroyingTheStreamCancels) {
  auto [stream, producer] = makeWatched();
  { Stream gone = std::move(stream); }
  EXPECT_EQ(terminations, (std::vector{AsyncStreamTermination::Cancelled}));
  producer.yield("dropped");

  // Move-assigning over a live stream ends the one replaced.
  terminations.clear();
  auto [first, p1] = makeWatched();
  auto [second, p2] = Stream::make();
  // Move-assigning cancels the stream that first held. The second producer stays live because its
  // stream now lives on in first.
  first = std::move(second);
  EXPECT_EQ(terminations, (std::vector{AsyncStreamTermination::Cancelled}));
  EXPECT_FALSE(p2.isTerminated());
}

TEST_F(AsyncStreamTest, CancelledTaskNextEndsTheStream) {
  auto [stream, producer] = makeWatched();
  producer.yield("buffered");
  auto out = std::make_shared<Consumed>();
  TaskHandle h = spawn(drain(std::move(stream), out));
  // Cancelled before its first step, the task's next() throws without delivering the value already
  // buffered.
  h.cancel();  // before it starts
  executor.runUntilIdle();
  EXPECT_EQ(out->ending, "cancelled");
  EXPECT_TRUE(out->values.empty());
  EXPECT_EQ(terminations, (std::vector{AsyncStreamTermination::Cancelled}));
}

TEST_F(AsyncStreamTest, HandlerSetAfterTerminationRunsAtOnce) {
  auto [stream, producer] = Stream::make();
  stream.cancel();
  std::optional<AsyncStreamTermination> seen;
  // A handler registered after the stream has ended is called right away, with the earlier reason.
  producer.onTermination([&](AsyncStreamTermination t) { seen = t; });
  EXPECT_EQ(seen, AsyncStreamTermination::Cancelled);
}

TEST_F(AsyncStreamTest, DroppingEveryProducerCopyFinishes) {
  auto out = std::make_shared<Consumed>();
  {
    auto [stream, producer] = makeWatched();
    Stream::Continuation copy = producer;
    copy.yield("last words");
    spawn(drain(std::move(stream), out));
  }
  executor.runUntilIdle();
  EXPECT_EQ(out->values, (std::vector<std::string>{"last words"}));
  EXPECT_EQ(out->ending, "end");
  EXPECT_EQ(terminations, (std::vector{AsyncStreamTermination::Finished}));
}

TEST_F(AsyncStreamTest, ProducerOnAnotherThread) {
  auto [stream, producer] = makeWatched();
  auto out = std::make_shared<Consumed>();
  TaskHandle h = spawn(drain(std::move(stream), out));
  // The worker owns its own producer copy. The 500 values cross threads in yield order, and
  // runUntil keeps running the executor until the task is done.
  std::thread worker([p = producer] {
    for (int i = 0; i < 500; ++i) p.yield(std::to_string(i));
    p.finish();
  });
  EXPECT_TRUE(executor.runUntil([&] { return h.isDone(); }));
  worker.join();
  ASSERT_EQ(out->values.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(out->values[i], std::to_string(i));
  EXPECT_EQ(out->ending, "end");
  EXPECT_EQ(terminations, (std::vector{AsyncStreamTermination::Finished}));
}

TEST_F(AsyncStreamTest, TwoConsumersAtOnceIsAnError) {
  auto [stream, producer] = Stream::make();
  auto first = std::make_shared<Consumed>();
  struct Local {
    static Task<void> consume(Stream* s, std::shared_ptr<Consumed> out) {
      try {
        while (auto v = co_await s->next()) out->values.push_back(*v);
        out->ending = "end";
      } catch (const std::logic_error& e) {
        out->ending = std::string("error: ") + e.what();
      }
    }
  };
  auto second = std::make_shared<Consumed>();
  spawn(Local::consume(&stream, first));
  spawn(Local::consume(&stream, second));
  executor.runUntilIdle();
  // The second consumer's next() throws a logic_error naming "two consumers". The first consumer
  // keeps working and still receives "x".
  EXPECT_NE(second->ending.find("two consumers"), std::string::npos) << second->ending;
  producer.yield("x");
  producer.finish();
  executor.runUntilIdle();
  EXPECT_EQ(first->values, (std::vector<std::string>{"x"}));
  EXPECT_EQ(first->ending, "end");
}

}  // namespace
}  // namespace nb
