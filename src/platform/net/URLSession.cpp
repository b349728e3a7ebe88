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

// Both operations hand the transfer to the engine from inside the continuation, and stop it
// when the awaiting task is cancelled. The cancel path holds the transfer weakly: once the
// transfer has finished there is nothing left to stop.

Task<std::pair<Data, HTTPURLResponse>> URLSession::data(URLRequest request) {
  if (co_await isCancelled()) throw URLError(URLError::cancelled);
  auto transfer = std::make_shared<DataTransfer>(request, configuration_);
  std::shared_ptr<TransferEngine::Inbox> inbox = engine_->inbox();
  std::weak_ptr<DataTransfer> weak = transfer;
  co_return co_await withCancellableContinuation<DataTransfer::Result>(
      [transfer, inbox](Continuation<DataTransfer::Result> continuation) {
        transfer->setContinuation(std::move(continuation));
        inbox->add(transfer);
      },
      [weak, inbox] {
        if (auto t = weak.lock()) {
          t->requestCancel();
          inbox->cancel(t->id());
        }
      });
}

Task<BytesResult> URLSession::bytes(URLRequest request) {
  if (co_await isCancelled()) throw URLError(URLError::cancelled);
  std::shared_ptr<TransferEngine::Inbox> inbox = engine_->inbox();
  std::weak_ptr<TransferEngine::Inbox> weakInbox = inbox;
  // Dropping or cancelling the line stream stops the transfer.
  auto transfer =
      std::make_shared<StreamTransfer>(request, configuration_, [weakInbox](std::uint64_t id) {
        if (auto in = weakInbox.lock()) in->cancel(id);
      });
  std::weak_ptr<StreamTransfer> weak = transfer;
  co_return co_await withCancellableContinuation<BytesResult>(
      [transfer, inbox](Continuation<BytesResult> continuation) {
        transfer->setContinuation(std::move(continuation));
        inbox->add(transfer);
      },
      [weak, inbox] {
        if (auto t = weak.lock()) {
          t->requestCancel();
          inbox->cancel(t->id());
        }
      });
}

}  // namespace nb
