/*
 * Answers every registration with the no-push-service error and no token, posted to the main
 * executor rather than called directly.
 */
#include "platform/notify/RemoteNotificationRegistrar.hpp"

#include <utility>

#include "platform/async/Executor.hpp"

namespace nb {

void RemoteNotificationRegistrar::registerDevice(std::function<void(Outcome)> completion) {
  mainExecutor().post([completion = std::move(completion)] {
    if (completion) completion(Outcome{std::nullopt, noPushServiceError});
  });
}

}  // namespace nb
