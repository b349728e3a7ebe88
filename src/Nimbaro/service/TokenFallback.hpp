#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/async/Continuation.hpp"
#include "platform/async/Task.hpp"

namespace nb {

// One request of the page's session token that is under way, shared by every caller that
// arrives while it runs: they all wait for the same result. Main thread only.
class TokenFallback {
 public:
  TokenFallback() = default;
  TokenFallback(const TokenFallback&) = delete;
  TokenFallback& operator=(const TokenFallback&) = delete;

  // The request's result; at once when it has finished, otherwise when it does. Waiting is
  // not cut short by cancellation: the page always answers, and the answer may be shared.
  Task<std::optional<std::string>> value();
  // Hands the result to every waiter, now and later. Only the first call counts.
  void complete(std::optional<std::string> token);
  bool isFinished() const { return result_.has_value(); }

 private:
  std::optional<std::optional<std::string>> result_;
  std::vector<Continuation<std::optional<std::string>>> waiters_;
};

}  // namespace nb
