#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/async/Executor.hpp"

namespace nb {

// The user's clicks and key presses in one web view, counted as browsers count a user
// activation: a page acts for the user for a few seconds after one, and opening a new window
// spends it. Main thread.
class UserActivation {
 public:
  // How long after a click or key press the page still acts for the user.
  static constexpr std::chrono::seconds transientDuration{5};

  // The user clicked or pressed a key in the view at `when`.
  void note(SteadyClock::time_point when);
  // How many clicks and key presses the view has seen; each is one user action.
  std::uint64_t count() const { return count_; }
  std::optional<SteadyClock::time_point> last() const { return last_; }
  // The last click or key press lies at most transientDuration before `now`.
  bool isActive(SteadyClock::time_point now) const;

  // Spends the user's action on a new window. True for a click or key press of the last
  // transientDuration that nothing spent yet; also true for a request the engine marks as the
  // user's (an activation this view could not see, such as a screen reader's) when nothing
  // was spent within transientDuration. Every other request of the same action is false.
  bool consume(SteadyClock::time_point now, bool engineSaysUserGesture);
  // True the first time a request is refused since the last click, key press or spent
  // action: one log line per action, however many requests it makes.
  bool firstRefusal();

 private:
  std::uint64_t count_ = 0;
  std::optional<SteadyClock::time_point> last_;
  // The count whose action a new window spent; the time of the last spend.
  std::optional<std::uint64_t> spentCount_;
  std::optional<SteadyClock::time_point> spentAt_;
  bool refusalLogged_ = false;
};

}  // namespace nb
