#include "platform/net/LineStream.hpp"

#include "platform/async/Cancellation.hpp"
#include "platform/net/URLError.hpp"

namespace nb {

Task<std::optional<std::string>> LineStream::next() {
  bool cancelled = false;
  try {
    co_return co_await lines_.next();
  } catch (const CancellationError&) {
    cancelled = true;
  }
  // The reader's task was cancelled: the transfer stops with it, as a cancelled transfer does.
  if (cancelled) {
    lines_.cancel();
    throw URLError(URLError::cancelled);
  }
  co_return std::nullopt;
}

}  // namespace nb
