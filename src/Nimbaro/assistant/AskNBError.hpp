#pragma once

#include <exception>

namespace nb {

// The assistant's own failure: the answer did not finish within the time the assistant waits
// for it. It carries no text of its own; the conversation model words it for the user.
class AskNBError : public std::exception {
 public:
  enum class Kind { streamTimeout };

  static AskNBError streamTimeout() { return AskNBError(Kind::streamTimeout); }

  Kind kind() const { return kind_; }
  const char* what() const noexcept override { return "AskNBError.streamTimeout"; }
  bool operator==(const AskNBError& other) const { return kind_ == other.kind_; }

 private:
  explicit AskNBError(Kind kind) : kind_(kind) {}
  Kind kind_;
};

}  // namespace nb
