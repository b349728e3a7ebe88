// Resolving a reference against a URL with a scheme always succeeds when the reference is a
// URL reference; the result keeps the reference's fragment and, unless the reference leaves the
// base's path as it is, has no "." or ".." segments left and resolves to itself.
#include <string>

#include "FuzzTarget.hpp"
#include "platform/foundation/URL.hpp"

namespace {

using nb::fuzz::escaped;

bool hasDotSegment(std::string_view path) {
  // The one dot segment resolution puts in on purpose: "/." keeps a path starting with "//"
  // from reading as an authority when there is none.
  if (path.starts_with("/.//")) path.remove_prefix(2);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

NB_FUZZ_TARGET(url_resolve) {
  nb::fuzz::Input in(input);
  const std::optional<nb::URL> base = nb::URL::parse(in.until('\n'));
  if (!base) return;
  const std::string_view reference = in.rest();
  const std::optional<nb::URL> parsedReference = nb::URL::parse(reference);
  const std::optional<nb::URL> result = base->resolving(reference);
  const std::string what = escaped(base->absoluteString()) + " + " + escaped(reference);

  if (!parsedReference && !reference.empty()) {
    NB_FUZZ_EXPECT(!result, what);
    return;
  }
  if (!base->scheme() && !(parsedReference && parsedReference->scheme())) {
    NB_FUZZ_EXPECT(!result, what);
    return;
  }
  NB_FUZZ_EXPECT(result.has_value(), "no result for " + what);
  const std::optional<std::string> scheme =
      parsedReference && parsedReference->scheme() ? parsedReference->scheme() : base->scheme();
  NB_FUZZ_EXPECT(result->scheme() == scheme, what);
  NB_FUZZ_EXPECT(
      result->fragment() == (parsedReference ? parsedReference->fragment() : std::nullopt), what);
  // A reference without scheme, authority and path keeps the base's path as it is, dot
  // segments included; every other result has its dot segments removed.
  const bool keepsBasePath =
      !parsedReference || (!parsedReference->scheme() && !parsedReference->host() &&
                           parsedReference->percentEncodedPath().empty());
  if (keepsBasePath) {
    NB_FUZZ_EXPECT(result->percentEncodedPath() == base->percentEncodedPath(), what);
    return;
  }
  NB_FUZZ_EXPECT(!hasDotSegment(result->percentEncodedPath()),
                 what + " gave " + escaped(result->absoluteString()));
  NB_FUZZ_EXPECT(result->resolving(result->absoluteString()) == result,
                 what + " gave " + escaped(result->absoluteString()));
}
