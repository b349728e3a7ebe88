#include "platform/foundation/StrictJSON.hpp"

#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

using Kind = StrictJSON::Error::Kind;

// The library's messages quote the bytes it last read, which may be any bytes of the input,
// cut wherever the error was seen.
StrictJSON::Error libraryError(Kind kind, const nlohmann::json::exception& e) {
  return StrictJSON::Error(kind, e.what());
}

// Counts nesting on the raw bytes, strings skipped, so that a document too deep is refused
// before the library builds it. Bytes that are no JSON at all count as they come: the parse
// that follows refuses them.
void checkDepth(std::string_view bytes, std::size_t depthLimit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped byte cannot end the string
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > depthLimit) {
          throw StrictJSON::Error(Kind::tooDeep, "nested deeper than " +
                                                     std::to_string(depthLimit) +
                                                     " levels at byte " + std::to_string(i + 1));
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
}

}  // namespace

StrictJSON::Error::Error(Kind kind, const std::string& what)
    : std::runtime_error(text::replacingIllFormedUTF8(what)), kind_(kind) {}

nlohmann::json StrictJSON::parse(std::string_view bytes, std::size_t depthLimit) {
  checkDepth(bytes, depthLimit);
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& e) {
    throw libraryError(Kind::malformed, e);
  } catch (const nlohmann::json::out_of_range& e) {
    // Well-formed JSON, but no double holds the number.
    throw libraryError(Kind::outOfRange, e);
  } catch (const nlohmann::json::exception& e) {
    throw libraryError(Kind::malformed, e);
  }
  // The library takes a NUL byte for the end of its input, wherever it stands. A NUL inside
  // the document is an error there already (no JSON text holds one), so one that is left
  // stands after the document, with whatever follows it.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    throw Error(Kind::malformed, "syntax error at byte " + std::to_string(nul + 1) +
                                     ": a NUL byte after the end of the document");
  }
  return document;
}

}  // namespace nb
