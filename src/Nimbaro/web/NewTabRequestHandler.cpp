#include "Nimbaro/web/NewTabRequestHandler.hpp"

#include <utility>

namespace nb {

namespace {

NewTabRequestHandler::Handler& installed() {
  static NewTabRequestHandler::Handler handler;
  return handler;
}

}  // namespace

void NewTabRequestHandler::install(Handler handler) {
  installed() = std::move(handler);
}

bool NewTabRequestHandler::isInstalled() {
  return static_cast<bool>(installed());
}

bool NewTabRequestHandler::open(const URL& url, const std::optional<std::string>& title,
                                const std::optional<std::string>& ticker) {
  // A copy: the handler may install another one while it runs.
  auto handler = installed();
  if (!handler) return false;
  handler(url, title, ticker);
  return true;
}

}  // namespace nb
