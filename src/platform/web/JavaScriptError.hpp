#pragma once

#include <stdexcept>
#include <string>

namespace nb {

// Thrown by the task-returning script evaluations when the script throws, its result cannot
// be carried back (a function, a cyclic object), the promise rejects, or the view goes away
// before answering. what() is the engine's message.
class JavaScriptError : public std::runtime_error {
 public:
  explicit JavaScriptError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace nb
