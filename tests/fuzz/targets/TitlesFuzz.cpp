// Tab and window titles: a cleaned page title is never empty and at most 50 user-perceived
// characters, valid UTF-8 when the page's title was; a title made from a URL is never empty and
// always valid UTF-8, whatever the URL's escapes decode to (it is saved with the workspaces,
// which can only store UTF-8).
#include <string>

#include "FuzzTarget.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/URL.hpp"

NB_FUZZ_TARGET(titles) {
  using nb::WorkspaceController;
  using nb::fuzz::escaped;
  namespace text = nb::text;

  if (const std::optional<std::string> cleaned =
          WorkspaceController::cleanPageTitle(std::string(input))) {
    NB_FUZZ_EXPECT(!cleaned->empty(), escaped(input));
    NB_FUZZ_EXPECT(text::graphemeCount(*cleaned) <= 50, escaped(input));
    NB_FUZZ_EXPECT(!text::isValidUTF8(input) || text::isValidUTF8(*cleaned), escaped(input));
  }

  if (const std::optional<nb::URL> url = nb::URL::parse(input)) {
    const std::string title = WorkspaceController::autoTitle(*url);
    NB_FUZZ_EXPECT(!title.empty(), escaped(input));
    NB_FUZZ_EXPECT(text::isValidUTF8(title), escaped(input) + " gave " + escaped(title));
  }
}
