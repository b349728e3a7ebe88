#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/notify/UserNotification.hpp"

namespace nb {

// The JSON form of a pushed notification:
//   {"aps": {"alert": {"title": "…", "body": "…"}, "category": "signal_alert"},
//    "ticker": "NVDA", "alert_id": "…", "url": "…"}
// "alert" may also be a plain string (the body). Every top-level key, "aps" included, is kept
// as the notification's extra values for whoever answers it.
struct RemoteNotificationPayload {
  // A payload that cannot be shown; what() says why, always as valid UTF-8 (it goes back to
  // the sender on the bus and to standard error).
  class InvalidPayload : public std::runtime_error {
   public:
    explicit InvalidPayload(const std::string& reason);
  };

  // A payload file that cannot be opened or read (it is missing, or not ours to read).
  class UnreadableFile : public std::runtime_error {
   public:
    explicit UnreadableFile(const std::string& reason);
  };

  static constexpr std::size_t maximumSize = 64 * 1024;

  RemoteNotificationPayload() = delete;

  // The notification the payload describes. Throws InvalidPayload for text that is too long,
  // not exactly one JSON document (or not UTF-8), nested deeper than StrictJSON::maximumDepth
  // (refused before anything copies it), not an object, without an "aps" object, without an
  // alert that has a title or body, or with a title, body or category that is not a string.
  static UserNotificationContent parse(std::string_view text);

  // The bytes of a payload file, for parse(). Only a regular file is read, and never more than
  // maximumSize + 1 bytes of it (enough for parse() to refuse a longer one). Throws
  // InvalidPayload for anything else, saying what it is (a directory, a device such as
  // /dev/zero, a FIFO, a socket), without waiting for a FIFO's writer; UnreadableFile when the
  // file cannot be opened or read.
  static std::string readFile(const std::string& path);
};

}  // namespace nb
