#pragma once

#include <optional>
#include <string>

#include "Nimbaro/service/SessionSource.hpp"

namespace nb {

class WebState;

// The session as the current dashboard page holds it: the token and the user id are asked of
// the web state's current view on every use (none without a view).
class DashboardSession final : public SessionSource {
 public:
  explicit DashboardSession(WebState& webState) : webState_(webState) {}

  Task<std::optional<std::string>> pageToken() override;
  Task<std::optional<std::string>> userId() override;

 private:
  WebState& webState_;
};

}  // namespace nb
