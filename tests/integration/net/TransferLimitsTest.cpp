// A request's limits on the answer's body and on one line of a streamed body, at the bytes
// where they start to count, with real libcurl against the local service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetTestSupport.hpp"
#include "platform/net/LineSplitter.hpp"
#include "support/Hex.hpp"
#include "support/LocalService.hpp"

namespace nb::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(LineSplitterLimitTest, ALineUpToTheLimitPassesOneByteMoreStopsTheSplitter) {
  // The limit of 4 bytes counts a line without its break: "abcd" is exactly 4 and is given out,
  // while "ef" is held as the start of the next line. The second feed makes that line "efghi", 5
  // bytes, so feed returns false and gives out nothing, not even the complete "next" after it.
  LineSplitter splitter(4);
  std::vector<std::string> lines;
  EXPECT_TRUE(splitter.feed("abcd\r\nef", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"abcd"}));
  lines.clear();
  EXPECT_FALSE(splitter.feed("ghi\nnext\n", lines));
  EXPECT_TRUE(lines.empty());
  // Nothing more is taken, and the cut-off line is not given out at the end.
  EXPECT_FALSE(splitter.feed("more\n", lines));
  std::string last;
  EXPECT_FALSE(splitter.finish(last));
  EXPECT_TRUE(lines.empty());
}

// The suite gets a local service of its own, reset before each test. Members are built in the
// order declared, so session_ is built after executor_ and scoped_ and destroyed before them.
class TransferLimitsTest : public WithLocalService<TransferLimitsTest> {
 protected:
  // The chunks route reads this JSON spec: the pieces, each hex-encoded, and delay_ms of 1 between
  // them. This is how a test chooses the exact pieces its body arrives in.
  URLRequest chunks(const std::vector<std::string>& pieces) {
    json spec = {{"chunks_hex", json::array()}, {"delay_ms", 1}};
    for (const auto& p : pieces) spec["chunks_hex"].push_back(hex(p));
    URLRequest r = requestFor(service_->url("/__test/chunks"), "POST");
    r.httpBody = dataFromString(spec.dump());
    return r;
  }
  // The profile route answering `bytes` bytes with its length announced.
  URLRequest announced(std::int64_t bytes) {
    // "times" 1 makes only the next answer of the profile route a flood, so each case sets it up
    // again for its own request. The route answers 401 without the service's token, which is why
    // the Authorization field is set.
    service_->fail("/api/profile", {{"mode", "flood"}, {"bytes", bytes}, {"times", 1}});
    URLRequest r = requestFor(service_->url("/api/profile"));
    r.setValue("Bearer " + service_->token(), "Authorization");
    return r;
  }

  ManualExecutor executor_;
  ScopedMainExecutor scoped_{executor_};
  URLSession session_{testSessionConfiguration()};
};

TEST_F(TransferLimitsTest, AWholeBodyMayHoldExactlyItsLimit) {
  const std::string tooLarge =
      "The server's answer is larger than the 1000 bytes this request "
      "accepts.";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent in chunks, unless
    std::int64_t announced;           // this many bytes with their length announced (> 0)
    bool fits;
  };
  const Case cases[] = {
      {"1000 bytes in chunks", {std::string(400, 'a'), std::string(600, 'b')}, 0, true},
      {"1001 bytes in chunks", {std::string(400, 'a'), std::string(601, 'b')}, 0, false},
      {"1000 bytes announced", {}, 1000, true},
      {"1001 bytes announced", {}, 1001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An announced case has its length in the head, while a chunks case can only be counted as
    // bytes come in. The limit must hold both ways: 400 + 600 = 1000 bytes fits exactly, and 400 +
    // 601 = 1001 fails.
    URLRequest request = c.announced > 0 ? announced(c.announced) : chunks(c.pieces);
    request.maximumBodyBytes = 1000;
    if (c.fits) {
      auto [body, response] = executor_.run(session_.data(request), 30s);
      EXPECT_EQ(response.statusCode, 200);
      EXPECT_EQ(body.size(), 1000u);
      continue;
    }
    std::string description;
    // A body one byte over the limit is a failure of the whole load and not a truncated body. The
    // description names the limit, 1000, as tooLarge expects.
    EXPECT_EQ(urlErrorCode(executor_, session_.data(request), &description),
              URLError::dataLengthExceedsMaximum);
    EXPECT_EQ(description, tooLarge);
  }
}

TEST_F(TransferLimitsTest, StreamedLinesAndTheirWholeBodyHaveLimits) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::optional<std::size_t> lineLimit, bodyLimit;
    std::vector<std::string> lines;    // delivered before the end
    std::optional<std::string> error;  // none: the stream ends normally
  };
  // sixteen is exactly the line limit of the cases below. The first case sends it once cut after 9
  // bytes and ended by CR LF, and once as a last line with no break; both pass because the break
  // bytes are not counted.
  const std::string sixteen(16, 'y');
  // For the body limit, "abcd\n" and "efgh\n" make 10 bytes and the third piece brings the total
  // to 15, past 12, so only two lines come before the error. A 17-byte line fails the same way
  // whether a break follows it or the stream ends.
  const Case cases[] = {
      {"lines up to the limit, CR LF not counted",
       {"abc\r\n", sixteen.substr(0, 9), sixteen.substr(9) + "\r\n", sixteen},
       16,
       std::nullopt,
       {"abc", sixteen, sixteen},
       std::nullopt},
      {"one byte more",
       {"abc\n", sixteen, "y\n", "after\n"},
       16,
       std::nullopt,
       {"abc"},
       "The server sent a line longer than the 16 bytes this stream accepts."},
      {"the last line without a break",
       {"abc\n", sixteen + "y"},
       16,
       std::nullopt,
       {"abc"},
       "The server sent a line longer than the 16 bytes this stream accepts."},
      {"the whole body past its limit",
       {"abcd\n", "efgh\n", "ijkl\n"},
       std::nullopt,
       12,
       {"abcd", "efgh"},
       "The server's answer is larger than the 12 bytes this request accepts."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    URLRequest request = chunks(c.pieces);
    request.maximumLineBytes = c.lineLimit;
    request.maximumBodyBytes = c.bodyLimit;
    // The head is awaited first, and the lines are then pulled one next() at a time. An empty
    // optional is the normal end, and a URLError thrown by next() is kept as the failure after the
    // lines already delivered.
    BytesResult result = executor_.run(session_.bytes(request), 30s);
    std::vector<std::string> lines;
    std::optional<URLError> failure;
    try {
      while (true) {
        auto line = executor_.run(result.lines.next(), 30s);
        if (!line) break;
        lines.push_back(*line);
      }
    } catch (const URLError& e) {
      failure = e;
    }
    EXPECT_EQ(lines, c.lines);
    if (!c.error) {
      EXPECT_FALSE(failure) << failure->localizedDescription();
      continue;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), URLError::dataLengthExceedsMaximum);
    EXPECT_EQ(failure->localizedDescription(), *c.error);
  }
}

}  // namespace
}  // namespace nb::test
