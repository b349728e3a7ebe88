#pragma once

#include <memory>
#include <optional>
#include <type_traits>

namespace nb {

namespace detail {

template <class T>
struct RunOutcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
};

template <class T>
Task<void> captureOutcome(Task<T> task, std::shared_ptr<RunOutcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value = true;
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out->error = std::current_exception();
  }
}

}  // namespace detail

template <class T>
T ManualExecutor::run(Task<T> task, std::chrono::milliseconds realTimeout) {
  std::optional<ScopedMainExecutor> installed;
  if (currentMainExecutor() != this) installed.emplace(*this);
  auto outcome = std::make_shared<detail::RunOutcome<T>>();
  TaskHandle handle = spawn(detail::captureOutcome(std::move(task), outcome));
  if (!runUntil([&] { return handle.isDone(); }, realTimeout)) {
    handle.cancel();
    runUntilIdle();
    throw std::runtime_error("ManualExecutor::run: the task did not finish in time");
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace nb
