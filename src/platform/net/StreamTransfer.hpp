#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/async/AsyncStream.hpp"
#include "platform/async/Continuation.hpp"
#include "platform/net/BytesResult.hpp"
#include "platform/net/LineSplitter.hpp"
#include "platform/net/Transfer.hpp"

namespace nb {

// A transfer handed over as soon as its answer head is in; its body follows as lines through
// an AsyncStream that buffers every line until it is read.
class StreamTransfer final : public Transfer {
 public:
  // onStreamCancelled: any thread; called when the reader cancels or drops the line stream
  // before the body has ended, so that the transfer can be stopped.
  StreamTransfer(const URLRequest& request, const URLSessionConfiguration& configuration,
                 std::function<void(std::uint64_t)> onStreamCancelled);

  void setContinuation(Continuation<BytesResult> continuation) {
    continuation_.emplace(std::move(continuation));
  }

  void complete() override;
  void fail(const URLError& error) override;

 private:
  using Lines = std::pair<AsyncStream<std::string>, AsyncStream<std::string>::Continuation>;
  StreamTransfer(const URLRequest& request, const URLSessionConfiguration& configuration,
                 std::function<void(std::uint64_t)> onStreamCancelled, Lines lines);

  void headReceived() override;
  bool bodyReceived(std::string_view bytes) override;

  std::optional<Continuation<BytesResult>> continuation_;
  AsyncStream<std::string>::Continuation producer_;
  std::optional<AsyncStream<std::string>> stream_;  // until it goes out with the head
  LineSplitter splitter_;
  std::vector<std::string> scratch_;
};

}  // namespace nb
