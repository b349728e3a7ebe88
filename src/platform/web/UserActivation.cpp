/*
 * Counts clicks and key presses with their times and decides whether a new-window request may
 * spend one.
 */
#include "platform/web/UserActivation.hpp"

namespace nb {

void UserActivation::note(SteadyClock::time_point when) {
  ++count_;
  last_ = when;
  refusalLogged_ = false;
}

bool UserActivation::isActive(SteadyClock::time_point now) const {
  return last_ && now >= *last_ && now - *last_ <= transientDuration;
}

bool UserActivation::consume(SteadyClock::time_point now, bool engineSaysUserGesture) {
  // Example: after a note at 0 s, a consume at 2 s succeeds; at 3 s even an engine gesture fails
  // (spent 1 s ago); at 8 s an engine gesture succeeds again.
  const bool unspent = count_ > 0 && spentCount_ != count_;
  const bool spentLately = spentAt_ && now >= *spentAt_ && now - *spentAt_ <= transientDuration;
  if ((unspent && isActive(now)) || (engineSaysUserGesture && !spentLately)) {
    spentCount_ = count_;
    spentAt_ = now;
    refusalLogged_ = false;
    return true;
  }
  return false;
}

bool UserActivation::firstRefusal() {
  if (refusalLogged_) return false;
  refusalLogged_ = true;
  return true;
}

}  // namespace nb
