/*
 * Builds pieces of script text: a value without apostrophes, a value quoted as a JSON string
 * literal, and a body wrapped in a try-guarded, immediately invoked function.
 */
#include "Nimbaro/web/PageScript.hpp"

#include <nlohmann/json.hpp>

#include "platform/foundation/Text.hpp"

namespace nb::pageScript {

std::string withoutApostrophes(std::string_view value) {
  return text::replacingAll(value, "'", "");
}

std::string stringLiteral(std::string_view value) {
  // Compact output with non-ASCII kept as it is. Ill-formed UTF-8 is replaced rather than making
  // dump throw.
  return nlohmann::json(std::string(value))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string guarded(std::string_view body) {
  std::string script = "(function () { try { ";
  script += body;
  script += " } catch (e) {} })();";
  return script;
}

}  // namespace nb::pageScript
