/*
 * Opens URLs and files through GIO's default-application lookup, with two detours: a Recording on
 * the shared instance captures opens instead of launching them, and schemes registered with
 * setOwnScheme go to in-process handlers on the main executor. canHandOver is a separate static
 * filter for addresses from outside, checked by raw characters, scheme, GLib's URI parser and then
 * each scheme's shape. Recordings form a stack through their previous_ pointers on the one shared
 * Workspace.
 */
#include "platform/ui/Workspace.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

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
  // No launch context is passed; on failure the GError may still be null, so the log falls back to
  // a fixed reason.
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
  log().error("cannot open %s: %s", uri.c_str(),
              error && error->message ? error->message : "no handler");
  if (error) g_error_free(error);
  return false;
}

// A mailto address names someone to write to: before its "?", or in a "to" field of its
// query (RFC 6068).
bool hasMailRecipient(std::string_view rest) {
  // The fragment is cut off first. Examples: "a@b" and "?to=a@b" pass, "?subject=x" and an empty
  // rest do not.
  rest = rest.substr(0, rest.find('#'));
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return !rest.empty();
  // Any text before "?" counts as a recipient.
  if (question > 0) return true;
  std::string_view query = rest.substr(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    // The field must be longer than "to=", so an empty "to=" does not count, and the name is
    // compared without case, so "TO=a@b" counts.
    if (field.size() > 3 && text::lowercased(field.substr(0, 3)) == "to=") return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

}  // namespace

Workspace& Workspace::shared() {
  static Workspace workspace;
  return workspace;
}

bool Workspace::openURL(const URL& url) {
  // Recording is checked before own schemes, so a recording sees those links too.
  if (recording_) {
    recording_->opened_.push_back({Opened::Kind::url, url.absoluteString()});
    return true;
  }
  const std::string scheme = text::lowercased(url.scheme().value_or(""));
  // A scheme registered with an empty handler falls through to the desktop's handler.
  if (auto own = ownSchemes_.find(scheme); own != ownSchemes_.end() && own->second) {
    // Posted, so the handler runs later on the main executor rather than inside this call; the
    // lambda holds its own copy of the URL.
    mainExecutor().post([open = own->second, url] { open(url); });
    return true;
  }
  return launch(url.absoluteString());
}

bool Workspace::canHandOver(const URL& url) {
  const std::string text = url.absoluteString();
  // Rejects a backslash, every byte at or below the space and DEL, checked on the raw text before
  // any parsing.
  if (std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return c == '\\' || u <= 0x20 || u == 0x7F;
      })) {
    return false;
  }
  const std::string scheme = text::lowercased(url.scheme().value_or(""));
  if (scheme != "mailto" && scheme != "http" && scheme != "https") return false;
  // What GLib's parser refuses (a host that decodes to no UTF-8, a port out of range) is
  // not handed to the programs that read addresses with it. Path and query stay encoded.
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_ENCODED, nullptr)) return false;
  // The text after "mailto:" is searched for a recipient.
  if (scheme == "mailto") return hasMailRecipient(text.substr(scheme.size() + 1));
  const auto host = url.host();
  // Requires "://" right after the scheme and a non-empty host, so "https:host" is refused.
  return text.compare(scheme.size(), 3, "://") == 0 && host && !host->empty();
}

void Workspace::setOwnScheme(const std::string& scheme, std::function<void(const URL&)> open) {
  ownSchemes_[text::lowercased(scheme)] = std::move(open);
}

bool Workspace::openFile(const std::string& path) {
  std::error_code ec;
  // The file check comes before recording, so recordings hold only existing absolute paths; a
  // filesystem error counts as a missing file.
  if (!std::filesystem::path(path).is_absolute() || !std::filesystem::exists(path, ec)) {
    log().error("cannot open %s: no such file", path.c_str());
    return false;
  }
  if (recording_) {
    recording_->opened_.push_back({Opened::Kind::file, path});
    return true;
  }
  GError* error = nullptr;
  // The URI is owned by a unique_ptr freed with g_free on every return path.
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

// Pushes this recording onto the stack; the destructor restores previous_, so recordings must end
// in the reverse order of their making.
Workspace::Recording::Recording() : previous_(Workspace::shared().recording_) {
  Workspace::shared().recording_ = this;
}

Workspace::Recording::~Recording() {
  Workspace::shared().recording_ = previous_;
}

}  // namespace nb
