#pragma once

#include "platform/log/Logger.hpp"

namespace nb {

// The widget host's logger: the "widgets" category under the bundle identifier, made once on
// first use and kept for the life of the process.
const Logger& widgetHostLog();

}  // namespace nb
