/*
 * Reads a pushed notification's payload from a file and turns its text into notification content.
 * readFile opens without blocking, accepts only what fstat reports as a regular file, and reads at
 * most maximumSize + 1 bytes, so parse, which rejects anything longer than maximumSize, can still
 * tell an oversized file. parse checks in order the size, strict JSON, an object with an "aps"
 * object, and then the alert, and keeps the whole JSON as userInfo. Two exception types keep a
 * file that cannot be read apart from a payload that is refused.
 */
#include "platform/notify/RemoteNotificationPayload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/foundation/StrictJSON.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

using nlohmann::json;

// The string at `key` of `object`: empty when absent, InvalidPayload when not a string.
std::string optionalString(const json& object, const char* key, const std::string& where) {
  // A null value counts as absent, so {"title": null} gives an empty title, not an error.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string())
    throw RemoteNotificationPayload::InvalidPayload(where + " must be a string");
  return it->get<std::string>();
}

}  // namespace

RemoteNotificationPayload::InvalidPayload::InvalidPayload(const std::string& reason)
    : std::runtime_error(text::replacingIllFormedUTF8(reason)) {}

RemoteNotificationPayload::UnreadableFile::UnreadableFile(const std::string& reason)
    : std::runtime_error(text::replacingIllFormedUTF8(reason)) {}

std::string RemoteNotificationPayload::readFile(const std::string& path) {
  // Opened without waiting (a FIFO would block until a writer came) and judged by what was
  // opened, not by the name, which may point elsewhere by the time it is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw UnreadableFile(std::strerror(errno));
  // Closes the descriptor on every way out, including each throw below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw UnreadableFile(std::strerror(errno));
  // A directory, device, FIFO or socket is refused as a payload (InvalidPayload), not treated as
  // an unreadable file, so deliverFile exits with 2.
  if (!S_ISREG(info.st_mode)) {
    const char* what = S_ISDIR(info.st_mode)    ? "a directory"
                       : S_ISCHR(info.st_mode)  ? "a character device"
                       : S_ISBLK(info.st_mode)  ? "a block device"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "not a file";
    throw InvalidPayload(std::string("it is ") + what + ", not a regular file");
  }
  // One byte past the limit is enough to show a file is too large: with a limit of N, a file of
  // N+5 bytes reads N+1 bytes, and parse refuses it.
  std::string bytes(maximumSize + 1, '\0');
  std::size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    // Zero means end of file; a short read just loops for more.
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw UnreadableFile(std::strerror(errno));
    }
    used += static_cast<std::size_t>(n);
  }
  // Trimmed to the bytes actually read, so no zero filler from the initial size remains.
  bytes.resize(used);
  return bytes;
}

UserNotificationContent RemoteNotificationPayload::parse(std::string_view text) {
  // Checked before parsing, so oversized text never reaches the JSON parser.
  if (text.size() > maximumSize) {
    throw InvalidPayload("the payload is larger than " + std::to_string(maximumSize) + " bytes");
  }
  json payload;
  try {
    payload = StrictJSON::parse(text);
  } catch (const StrictJSON::Error& e) {
    // Too deep a payload would overflow the stack wherever its extra values are copied.
    if (e.kind() == StrictJSON::Error::Kind::tooDeep) {
      throw InvalidPayload(std::string("the payload is ") + e.what());
    }
    throw InvalidPayload(std::string("the payload is not JSON: ") + e.what());
  }
  if (!payload.is_object()) throw InvalidPayload("the payload is not a JSON object");
  auto aps = payload.find("aps");
  if (aps == payload.end() || !aps->is_object()) {
    throw InvalidPayload("the payload has no \"aps\" object");
  }

  UserNotificationContent content;
  auto alert = aps->find("alert");
  // A null alert counts as missing.
  if (alert == aps->end() || alert->is_null()) {
    throw InvalidPayload("the payload has no alert to show (\"aps\".\"alert\")");
  }
  if (alert->is_string()) {
    content.body = alert->get<std::string>();
  } else if (alert->is_object()) {
    content.title = optionalString(*alert, "title", "\"aps\".\"alert\".\"title\"");
    content.body = optionalString(*alert, "body", "\"aps\".\"alert\".\"body\"");
  } else {
    throw InvalidPayload("\"aps\".\"alert\" must be a string or an object");
  }
  // An alert of "" or {} leaves nothing to show and is refused.
  if (content.title.empty() && content.body.empty()) {
    throw InvalidPayload("the alert has neither a title nor a body");
  }
  content.categoryIdentifier = optionalString(*aps, "category", "\"aps\".\"category\"");
  // The whole payload, "aps" included, is kept as userInfo.
  content.userInfo = std::move(payload);
  return content;
}

}  // namespace nb
