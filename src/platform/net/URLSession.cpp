#include "platform/net/URLSession.hpp"

#include "platform/async/Continuation.hpp"
#include "platform/net/DataTransfer.hpp"
#include "platform/net/StreamTransfer.hpp"
#include "platform/net/TransferEngine.hpp"

namespace nb {

URLSession& URLSession::shared() {
  static URLSession session(URLSessionConfiguration::defaultConfiguration());
  return session;
}

URLSession::URLSession(URLSessionConfiguration configuration)
    : configuration_(std::move(configuration)), engine_(std::make_shared<TransferEngine>()) {}

URLSession::~URLSession() = default;

const URLSessionConfiguration& URLSession::configuration() const {
  return configuration_;
}

TransferThreadActivity URLSession::transferThreadActivity() const {
  return engine_->activity();
}

// Both operations hand the transfer to the engine from inside the continuation, and stop it
// when the awaiting task is cancelled.

namespace {

// The cancel path holds the transfer weakly: once it has finished there is nothing to stop.
std::function<void()> stopper(const std::shared_ptr<Transfer>& transfer,
                              const std::shared_ptr<TransferEngine::Inbox>& inbox) {
  std::weak_ptr<Transfer> weak = transfer;
  return [weak, inbox] {
    if (auto t = weak.lock()) {
      t->requestCancel();
      inbox->cancel(t->id());
    }
  };
}

}  // namespace

Task<std::pair<Data, HTTPURLResponse>> URLSession::data(URLRequest request) {
  // Awaited into a variable: g++ 12 miscompiles a co_await inside an if condition.
  const bool cancelledAlready = co_await isCancelled();
  if (cancelledAlready) throw URLError(URLError::cancelled);
  auto transfer = std::make_shared<DataTransfer>(request, configuration_);
  std::shared_ptr<TransferEngine::Inbox> inbox = engine_->inbox();
  // The callbacks are named locals: g++ 12 mishandles lambda temporaries inside a co_await.
  std::function<void(Continuation<DataTransfer::Result>)> start =
      [transfer, inbox](Continuation<DataTransfer::Result> continuation) {
        transfer->setContinuation(std::move(continuation));
        inbox->add(transfer);
      };
  std::function<void()> stop = stopper(transfer, inbox);
  co_return co_await withCancellableContinuation<DataTransfer::Result>(std::move(start),
                                                                       std::move(stop));
}

Task<BytesResult> URLSession::bytes(URLRequest request) {
  // Awaited into a variable: g++ 12 miscompiles a co_await inside an if condition.
  const bool cancelledAlready = co_await isCancelled();
  if (cancelledAlready) throw URLError(URLError::cancelled);
  std::shared_ptr<TransferEngine::Inbox> inbox = engine_->inbox();
  std::weak_ptr<TransferEngine::Inbox> weakInbox = inbox;
  // Dropping or cancelling the line stream stops the transfer.
  std::function<void(std::uint64_t)> onStreamCancelled = [weakInbox](std::uint64_t id) {
    if (auto in = weakInbox.lock()) in->cancel(id);
  };
  auto transfer =
      std::make_shared<StreamTransfer>(request, configuration_, std::move(onStreamCancelled));
  std::function<void(Continuation<BytesResult>)> start =
      [transfer, inbox](Continuation<BytesResult> continuation) {
        transfer->setContinuation(std::move(continuation));
        inbox->add(transfer);
      };
  std::function<void()> stop = stopper(transfer, inbox);
  co_return co_await withCancellableContinuation<BytesResult>(std::move(start), std::move(stop));
}

}  // namespace nb
