#pragma once

#include <optional>
#include <string>

#include "platform/async/AsyncStream.hpp"
#include "platform/async/Task.hpp"

namespace nb {

// The body of a streamed answer, read as text lines, in order and without loss (the buffer is
// unbounded, so the transfer never waits for the reader).
//
// Lines end at CR LF, LF or CR alone; the break is not part of the line, and an empty line
// between two breaks is delivered as "". A CR LF split across two network reads is still one
// break. Text after the last break is delivered as a final line when the body ends. Lines are
// bytes as received (no decoding; invalid UTF-8 passes through).
//
// next() gives the next line, or none once the body has ended. A transfer failure ends the
// stream with that URLError after the lines received before it. When the awaiting task is
// cancelled, next() aborts the transfer and throws URLError::cancelled (-999). cancel() and
// destroying the stream abort the transfer too. One reader at a time.
class LineStream {
 public:
  explicit LineStream(AsyncStream<std::string> lines) : lines_(std::move(lines)) {}
  LineStream(LineStream&&) noexcept = default;
  LineStream& operator=(LineStream&&) noexcept = default;

  Task<std::optional<std::string>> next();
  void cancel() { lines_.cancel(); }
  // True when next() has a line (or the end) to give without waiting.
  bool ready() const { return lines_.ready(); }

 private:
  AsyncStream<std::string> lines_;
};

}  // namespace nb
