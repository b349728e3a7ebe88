#pragma once

#include <string>

#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb {

// The symbol at the start of every tab item of both tab bars: a chart for a ticker tab, else
// one symbol per dashboard page, compared by exact path, else a globe. The path is the URL's
// decoded path without a trailing "/" (the root stays "/"), so the query and fragment never
// matter and a URL without any path gets the globe.
std::string tabIconName(const WorkspaceStore::Tab& tab);

}  // namespace nb
