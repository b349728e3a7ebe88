// The name a download is saved under, from the name a page or server suggests: one file name of
// its own inside the download's folder (no "/", never "", "." or ".."), valid UTF-8 for the
// messages that show it, no control character, short enough for the engine's temporary suffix.
#include <algorithm>
#include <string>

#include "FuzzTarget.hpp"
#include "Nimbaro/web/Coordinator.hpp"
#include "platform/foundation/Text.hpp"

NB_FUZZ_TARGET(download_names) {
  using Coordinator = nb::WebViewContainer::Coordinator;
  const std::string name = Coordinator::downloadFileName(input);
  const std::string what = nb::fuzz::escaped(input) + " gave " + nb::fuzz::escaped(name);
  NB_FUZZ_EXPECT(!name.empty() && name != "." && name != "..", what);
  NB_FUZZ_EXPECT(name.find('/') == std::string::npos, what);
  NB_FUZZ_EXPECT(name.size() <= Coordinator::maximumDownloadNameBytes, what);
  NB_FUZZ_EXPECT(nb::text::isValidUTF8(name), what);
  NB_FUZZ_EXPECT(std::none_of(name.begin(), name.end(),
                              [](char c) {
                                auto u = static_cast<unsigned char>(c);
                                return u < 0x20 || u == 0x7F;
                              }),
                 what);
}
