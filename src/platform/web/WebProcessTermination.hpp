#pragma once

#include <string_view>

namespace nb {

// Why a view's web content process ended under it. The view then shows its last frame and
// answers nothing until it loads again.
enum class WebProcessTermination {
  crashed,              // the process died: a crash, a signal (the out-of-memory killer), a
                        // graphics driver fault
  exceededMemoryLimit,  // the engine stopped it for using too much memory
  terminatedByClient,   // the application itself asked the engine to end it
};

// The reason as a log line names it ("crashed").
constexpr std::string_view description(WebProcessTermination reason) {
  switch (reason) {
    case WebProcessTermination::crashed:
      return "crashed";
    case WebProcessTermination::exceededMemoryLimit:
      return "exceeded its memory limit";
    case WebProcessTermination::terminatedByClient:
      return "was ended by the application";
  }
  return "ended";
}

}  // namespace nb
