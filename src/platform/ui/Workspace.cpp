#include "platform/ui/Workspace.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/async/Executor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/log/Logger.hpp"

namespace nb {

namespace {

const Logger& log() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "workspace");
  return logger;
}

bool launch(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
  log().error("cannot open %s: %s", uri.c_str(),
              error && error->message ? error->message : "no handler");
  if (error) g_error_free(error);
  return false;
}

}  // namespace

Workspace& Workspace::shared() {
  static Workspace workspace;
  return workspace;
}

bool Workspace::openURL(const URL& url) {
  if (recording_) {
    recording_->opened_.push_back({Opened::Kind::url, url.absoluteString()});
    return true;
  }
  const std::string scheme = text::lowercased(url.scheme().value_or(""));
  if (auto own = ownSchemes_.find(scheme); own != ownSchemes_.end() && own->second) {
    mainExecutor().post([open = own->second, url] { open(url); });
    return true;
  }
  return launch(url.absoluteString());
}

bool Workspace::canHandOver(const URL& url) {
  const std::string text = url.absoluteString();
  if (std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return c == '\\' || u <= 0x20 || u == 0x7F;
      })) {
    return false;
  }
  const std::string scheme = text::lowercased(url.scheme().value_or(""));
  if (scheme == "mailto") return text.size() > scheme.size() + 1;
  if (scheme != "http" && scheme != "https") return false;
  const auto host = url.host();
  return text.compare(scheme.size(), 3, "://") == 0 && host && !host->empty();
}

void Workspace::setOwnScheme(const std::string& scheme, std::function<void(const URL&)> open) {
  ownSchemes_[text::lowercased(scheme)] = std::move(open);
}

bool Workspace::openFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::path(path).is_absolute() || !std::filesystem::exists(path, ec)) {
    log().error("cannot open %s: no such file", path.c_str());
    return false;
  }
  if (recording_) {
    recording_->opened_.push_back({Opened::Kind::file, path});
    return true;
  }
  GError* error = nullptr;
  std::unique_ptr<char, void (*)(void*)> uri(g_filename_to_uri(path.c_str(), nullptr, &error),
                                             g_free);
  if (!uri) {
    log().error("cannot open %s: %s", path.c_str(),
                error && error->message ? error->message : "bad path");
    if (error) g_error_free(error);
    return false;
  }
  return launch(uri.get());
}

Workspace::Recording::Recording() : previous_(Workspace::shared().recording_) {
  Workspace::shared().recording_ = this;
}

Workspace::Recording::~Recording() {
  Workspace::shared().recording_ = previous_;
}

}  // namespace nb
