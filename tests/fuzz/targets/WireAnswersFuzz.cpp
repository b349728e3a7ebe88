// Every service answer record either reads the body or fails with DecodingError, whose text
// (shown to the user inside APIError.decode) is valid UTF-8; nothing else may come out. A body
// is read whole: one JSON document and nothing after it.
#include <functional>
#include <string>

#include "FuzzTarget.hpp"
#include "Nimbaro/service/EmptyResponse.hpp"
#include "Nimbaro/service/PortfolioSnapshotResponse.hpp"
#include "Nimbaro/service/ProfileResponse.hpp"
#include "Nimbaro/service/SaveReportResponse.hpp"
#include "Nimbaro/service/SignalsOverlayResponse.hpp"
#include "Nimbaro/service/WatchlistsResponse.hpp"
#include "Nimbaro/service/WireReader.hpp"
#include "Nimbaro/shared/DecodingError.hpp"
#include "platform/foundation/Text.hpp"

namespace {

template <class T>
void decodeAs(std::string_view body) {
  try {
    (void)T::fromJSON(nb::WireReader::parse(body));
  } catch (const nb::DecodingError& e) {
    NB_FUZZ_EXPECT(nb::text::isValidUTF8(e.what()), nb::fuzz::escaped(e.what()));
  }
}

}  // namespace

NB_FUZZ_TARGET(wire_answers) {
  // A body that reads is exactly one document: nothing may follow it, not even behind a NUL
  // byte (the menu bar's answers, among others, are read this way).
  bool readsAsJSON = true;
  try {
    (void)nb::WireReader::parse(input);
  } catch (const nb::DecodingError&) {
    readsAsJSON = false;
  }
  if (readsAsJSON) {
    const std::string shown = nb::fuzz::escaped(input);
    NB_FUZZ_EXPECT(input.find('\0') == std::string_view::npos, "read a NUL byte: " + shown);
    bool followedReads = true;
    try {
      (void)nb::WireReader::parse(std::string(input) + std::string("\0\xff", 2));
    } catch (const nb::DecodingError&) {
      followedReads = false;
    }
    NB_FUZZ_EXPECT(!followedReads, "read bytes after the document: " + shown);
  }
  decodeAs<nb::SignalsOverlayResponse>(input);
  decodeAs<nb::PortfolioSnapshotResponse>(input);
  decodeAs<nb::WatchlistsResponse>(input);
  decodeAs<nb::ProfileResponse>(input);
  decodeAs<nb::SaveReportResponse>(input);
  decodeAs<nb::EmptyResponse>(input);
}
