#include "platform/net/DataTransfer.hpp"

#include <exception>

namespace nb {

void DataTransfer::headReceived() {
  // A redirect or interim answer may have left bytes behind; the body is the final answer's.
  body_.clear();
}

bool DataTransfer::bodyReceived(std::string_view bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return true;
}

void DataTransfer::complete() {
  ensureHead();
  if (continuation_) continuation_->resume(Result{std::move(body_), response()});
  continuation_.reset();
}

void DataTransfer::fail(const URLError& error) {
  // What arrived before the failure is of no use; its memory goes back at once.
  Data().swap(body_);
  if (continuation_) continuation_->resumeThrowing(std::make_exception_ptr(error));
  continuation_.reset();
}

}  // namespace nb
