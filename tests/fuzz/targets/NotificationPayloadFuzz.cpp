// A pushed notification's payload either becomes a notification or is refused with a reason
// that is valid UTF-8 (it goes back over the bus and to standard error). What is accepted is
// exactly one JSON document of all the bytes, has a text to show, and can be copied and
// compared as the notification centre does without running out of stack; written back, it
// reads as the same notification.
#include <string>

#include "FuzzTarget.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/notify/RemoteNotificationPayload.hpp"

namespace {

using nb::RemoteNotificationPayload;
using nb::UserNotificationContent;

std::optional<UserNotificationContent> shownPayload(std::string_view payload) {
  try {
    return RemoteNotificationPayload::parse(payload);
  } catch (const RemoteNotificationPayload::InvalidPayload& e) {
    NB_FUZZ_EXPECT(nb::text::isValidUTF8(e.what()), nb::fuzz::escaped(e.what()));
    return std::nullopt;
  }
}

}  // namespace

NB_FUZZ_TARGET(notification_payload) {
  const std::optional<UserNotificationContent> content = shownPayload(input);
  if (!content) return;
  const std::string shown = nb::fuzz::escaped(input);
  NB_FUZZ_EXPECT(input.find('\0') == std::string_view::npos, "accepted a NUL byte: " + shown);
  NB_FUZZ_EXPECT(!shownPayload(std::string(input) + std::string("\0\xff", 2)),
                 "accepted bytes after the document: " + shown);
  NB_FUZZ_EXPECT(!content->title.empty() || !content->body.empty(), "nothing to show: " + shown);
  NB_FUZZ_EXPECT(nb::text::isValidUTF8(content->title) && nb::text::isValidUTF8(content->body) &&
                     nb::text::isValidUTF8(content->categoryIdentifier),
                 "texts not UTF-8: " + shown);

  const UserNotificationContent copy = *content;
  NB_FUZZ_EXPECT(copy.userInfo == content->userInfo, "copied differently: " + shown);

  const std::string again = content->userInfo.dump();
  if (again.size() > RemoteNotificationPayload::maximumSize) return;
  const std::optional<UserNotificationContent> back = shownPayload(again);
  NB_FUZZ_EXPECT(back.has_value(), "written back, refused: " + shown);
  NB_FUZZ_EXPECT(back->title == content->title && back->body == content->body &&
                     back->categoryIdentifier == content->categoryIdentifier &&
                     back->userInfo == content->userInfo,
                 "written back, read differently: " + shown);
}
