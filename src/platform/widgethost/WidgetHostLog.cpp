/*
 * Function-local static: built once, on the first call, even when first calls run concurrently.
 */
#include "platform/widgethost/WidgetHostLog.hpp"

#include "platform/foundation/Bundle.hpp"

namespace nb {

const Logger& widgetHostLog() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "widgets");
  return logger;
}

}  // namespace nb
