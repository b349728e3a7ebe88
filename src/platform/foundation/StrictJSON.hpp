#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nb {

// The one reader of JSON text that comes from outside the process (service answers, stored
// records, pushed notifications, the assistant's stream). It reads exactly one document from
// the whole byte string, however many NUL bytes it holds: anything after the document (white
// space aside) is an error. It also refuses documents nested deeper than a limit before
// anything recursive (copying, comparing, writing the value) can touch them.
class StrictJSON {
 public:
  // Deep enough for every document Nimbaro reads; far from what overflows a stack.
  static constexpr std::size_t maximumDepth = 64;

  // Why the bytes were refused; what() says where, always as valid UTF-8.
  class Error : public std::runtime_error {
   public:
    enum class Kind {
      malformed,   // not exactly one well-formed JSON document
      outOfRange,  // a number beyond the range of a double ("1e400")
      tooDeep,     // arrays and objects nested deeper than the limit
    };
    Error(Kind kind, const std::string& what);
    Kind kind() const { return kind_; }

   private:
    Kind kind_;
  };

  StrictJSON() = delete;

  // The document of `bytes`. Throws Error (and nothing else) when there is not exactly one
  // document, or when it is nested deeper than `depthLimit` (a scalar has depth 0, "[]" and
  // "{}" depth 1).
  static nlohmann::json parse(std::string_view bytes, std::size_t depthLimit = maximumDepth);
};

}  // namespace nb
