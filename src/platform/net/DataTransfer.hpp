#pragma once

#include <optional>
#include <utility>

#include "platform/async/Continuation.hpp"
#include "platform/net/Transfer.hpp"

namespace nb {

// A transfer whose answer is collected whole and handed over when the body has ended.
class DataTransfer final : public Transfer {
 public:
  using Result = std::pair<Data, HTTPURLResponse>;

  using Transfer::Transfer;

  // Caller's thread, before the transfer is handed to the engine.
  void setContinuation(Continuation<Result> continuation) {
    continuation_.emplace(std::move(continuation));
  }

  void complete() override;
  void fail(const URLError& error) override;

 private:
  void headReceived() override;
  bool bodyReceived(std::string_view bytes) override;

  std::optional<Continuation<Result>> continuation_;
  Data body_;
};

}  // namespace nb
