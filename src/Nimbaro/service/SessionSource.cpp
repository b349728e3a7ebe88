#include "Nimbaro/service/SessionSource.hpp"

#include <utility>

#include "platform/web/WebView.hpp"

namespace nb {

namespace {

class NoSession final : public SessionSource {
 public:
  Task<std::optional<std::string>> pageToken() override { co_return std::nullopt; }
  Task<std::optional<std::string>> userId() override { co_return std::nullopt; }
};

std::shared_ptr<SessionSource>& installed() {
  static std::shared_ptr<SessionSource> source = std::make_shared<NoSession>();
  return source;
}

}  // namespace

SessionSource& SessionSource::shared() {
  return *installed();
}

void SessionSource::install(std::shared_ptr<SessionSource> source) {
  if (source) installed() = std::move(source);
}

Task<std::optional<std::string>> SessionSource::askForToken(std::shared_ptr<WebView> page) {
  if (!page) co_return std::nullopt;
  try {
    // The script's value is a promise; the asynchronous call waits for it to settle.
    JSValue value = co_await page->callAsync(std::string("return ") + sessionTokenScript + ";");
    if (auto token = value.asString(); token && !token->empty()) co_return token;
  } catch (...) {
    // A failing or vanished page has no token to give.
  }
  co_return std::nullopt;
}

}  // namespace nb
