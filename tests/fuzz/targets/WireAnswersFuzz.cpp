// Every service answer record either reads the body or fails with DecodingError, whose text
// (shown to the user inside APIError.decode) is valid UTF-8; nothing else may come out.
#include <functional>
#include <string>

#include "FuzzTarget.hpp"
#include "Nimbaro/service/DecodingError.hpp"
#include "Nimbaro/service/EmptyResponse.hpp"
#include "Nimbaro/service/PortfolioSnapshotResponse.hpp"
#include "Nimbaro/service/ProfileResponse.hpp"
#include "Nimbaro/service/SaveReportResponse.hpp"
#include "Nimbaro/service/SignalsOverlayResponse.hpp"
#include "Nimbaro/service/WatchlistsResponse.hpp"
#include "Nimbaro/service/WireReader.hpp"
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
  decodeAs<nb::SignalsOverlayResponse>(input);
  decodeAs<nb::PortfolioSnapshotResponse>(input);
  decodeAs<nb::WatchlistsResponse>(input);
  decodeAs<nb::ProfileResponse>(input);
  decodeAs<nb::SaveReportResponse>(input);
  decodeAs<nb::EmptyResponse>(input);
}
