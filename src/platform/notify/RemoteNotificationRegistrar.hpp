#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Data.hpp"

namespace nb {

// Registration of this device for pushed notifications. The desktop has no push service, so
// no delivery channel exists and every registration ends with a clear error; the outcome is
// posted on the main executor, never given inside the call.
class RemoteNotificationRegistrar {
 public:
  struct Outcome {
    std::optional<Data> deviceToken;  // set on success
    std::string error;                // the reason, when there is no token
  };

  static constexpr const char* noPushServiceError =
      "no push notification service is available on this system";

  RemoteNotificationRegistrar() = delete;

  static void registerDevice(std::function<void(Outcome)> completion);
};

}  // namespace nb
