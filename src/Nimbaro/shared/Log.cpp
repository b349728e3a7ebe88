/*
 * Builds loggers tagged with the main bundle's identifier and a category. Each named accessor
 * keeps its logger in a function-local static, which the language initializes once even under
 * concurrent first calls; make itself returns a new logger every time.
 */
#include "Nimbaro/shared/Log.hpp"

#include "platform/foundation/Bundle.hpp"

namespace nb {

Logger Log::make(const std::string& category) {
  return Logger(Bundle::main().bundleIdentifier(), category);
}

const Logger& Log::app() {
  static const Logger logger = make("app");
  return logger;
}

const Logger& Log::menuBar() {
  static const Logger logger = make("menuBar");
  return logger;
}

const Logger& Log::askNB() {
  static const Logger logger = make("askNB");
  return logger;
}

const Logger& Log::settings() {
  static const Logger logger = make("settings");
  return logger;
}

const Logger& Log::push() {
  static const Logger logger = make("push");
  return logger;
}

const Logger& Log::spotlight() {
  static const Logger logger = make("spotlight");
  return logger;
}

}  // namespace nb
