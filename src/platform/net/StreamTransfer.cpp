/*
 * Hands over the answer head through the continuation as soon as it is complete, then pushes body
 * lines into the stream's producer as the splitter cuts them. complete and fail end that stream,
 * fail with its error.
 */
#include "platform/net/StreamTransfer.hpp"

#include <exception>

namespace nb {

StreamTransfer::StreamTransfer(const URLRequest& request,
                               const URLSessionConfiguration& configuration,
                               std::function<void(std::uint64_t)> onStreamCancelled)
    : StreamTransfer(request, configuration, std::move(onStreamCancelled),
                     AsyncStream<std::string>::make()) {}

StreamTransfer::StreamTransfer(const URLRequest& request,
                               const URLSessionConfiguration& configuration,
                               std::function<void(std::uint64_t)> onStreamCancelled, Lines lines)
    : Transfer(request, configuration), producer_(lines.second), splitter_(maximumLineBytes()) {
  stream_.emplace(std::move(lines.first));
  const std::uint64_t transferId = id();
  // Captures the id by value rather than `this`, so the callback never touches the transfer
  // object. Only a Cancelled ending reports; a normal finish does not.
  producer_.onTermination(
      [onStreamCancelled = std::move(onStreamCancelled), transferId](AsyncStreamTermination how) {
        if (how == AsyncStreamTermination::Cancelled && onStreamCancelled) {
          onStreamCancelled(transferId);
        }
      });
}

void StreamTransfer::headReceived() {
  if (!continuation_ || !stream_) return;
  // The head goes out once: both members are reset right after, so a later call finds them empty
  // and returns.
  continuation_->resume(BytesResult{response(), LineStream(std::move(*stream_))});
  continuation_.reset();
  stream_.reset();
}

bool StreamTransfer::bodyReceived(std::string_view bytes) {
  scratch_.clear();
  const bool fits = splitter_.feed(bytes, scratch_);
  // The lines completed before an over-long one are still delivered.
  for (auto& line : scratch_) producer_.yield(std::move(line));
  scratch_.clear();
  if (!fits) refuse(lineTooLong());
  return fits;
}

void StreamTransfer::complete() {
  // ensureHead is true only when headerLine never completed the head, so the reader still receives
  // a head before the stream ends.
  if (ensureHead()) headReceived();
  std::string last;
  if (splitter_.finish(last)) producer_.yield(std::move(last));
  producer_.finish();
}

void StreamTransfer::fail(const URLError& error) {
  auto failure = std::make_exception_ptr(error);
  // Before the head went out, the failure reaches the awaiting caller; after that, the
  // continuation is empty and only the stream carries it.
  if (continuation_) continuation_->resumeThrowing(failure);
  continuation_.reset();
  // Lines already given out stay delivered; a line cut off by the failure is dropped.
  producer_.finish(failure);
}

}  // namespace nb
