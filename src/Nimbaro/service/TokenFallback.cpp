/*
 * A caller of value gets the stored result at once or parks its continuation; complete stores only
 * the first result and resumes everyone parked.
 */
#include "Nimbaro/service/TokenFallback.hpp"

#include <utility>

namespace nb {

Task<std::optional<std::string>> TokenFallback::value() {
  if (result_) co_return *result_;
  co_return co_await withContinuation<std::optional<std::string>>(
      [this](Continuation<std::optional<std::string>> c) { waiters_.push_back(std::move(c)); });
}

void TokenFallback::complete(std::optional<std::string> token) {
  if (result_) return;
  result_ = std::move(token);
  // The list is emptied before resuming, so a resumed waiter that calls value again gets result_
  // instead of parking.
  auto waiters = std::exchange(waiters_, {});
  for (const auto& w : waiters) w.resume(*result_);
}

}  // namespace nb
