// A push bridge calling the application's notification entry point over the bus: payloads it
// cannot show are refused with a reason the bus can carry, and the application lives on.
#include <giomm.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/notify/NotificationPresenter.hpp"
#include "platform/notify/RemoteNotificationEntryPoint.hpp"
#include "platform/notify/UserNotificationCenter.hpp"

namespace nb {
namespace {

constexpr const char* kEntryAppId = "app.test.EntryPoint";

// Keeps what the centre asks it to show and answers every show with an id.
class KeepingPresenter final : public NotificationPresenter {
 public:
  void show(Notification n, std::function<void(std::optional<std::uint32_t>)> shown) override {
    summaries.push_back(n.summary);
    Glib::signal_idle().connect_once([shown, id = ++lastId] { shown(id); });
  }
  void setListener(Listener) override {}
  void close(std::uint32_t) override {}
  std::vector<std::string> summaries;
  std::uint32_t lastId = 0;
};

class NotificationEntryPointBusTest : public test::PrivateBusTest {
 protected:
  NotificationEntryPointBusTest() {
    Gio::init();
    static int counter = 0;
    // The user allowed notifications at an earlier launch.
    auto suite = DefaultsSuite::open("nb.test.entrypoint." + std::to_string(++counter));
    suite->set(std::string(UserNotificationCenter::authorizationKey), std::string("authorized"));
    center = std::make_unique<UserNotificationCenter>(suite);
    center->setPresenter(presenter);
    connection = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
    entryPoint = std::make_unique<RemoteNotificationEntryPoint>(connection, kEntryAppId, *center);
  }

  // Deliver(payload): the error's message, or "" when it was taken.
  std::string deliver(const std::string& payload) {
    std::string error;
    GVariant* reply = peer.call(connection->get_unique_name(),
                                RemoteNotificationEntryPoint::objectPath(kEntryAppId),
                                RemoteNotificationEntryPoint::interfaceName(kEntryAppId).c_str(),
                                "Deliver", g_variant_new("(s)", payload.c_str()), &error);
    if (reply) g_variant_unref(reply);
    return reply ? std::string() : error;
  }

  std::shared_ptr<KeepingPresenter> presenter = std::make_shared<KeepingPresenter>();
  std::unique_ptr<UserNotificationCenter> center;
  Glib::RefPtr<Gio::DBus::Connection> connection;
  std::unique_ptr<RemoteNotificationEntryPoint> entryPoint;
  test::BusPeer peer;
};

TEST_F(NotificationEntryPointBusTest, RefusesPayloadsItCannotShowWithAUTF8Reason) {
  // 64 KiB of nesting: copied with the notification, it would overflow the stack.
  const std::string deep = "{\"aps\":{\"alert\":\"deep\"},\"a\":" + std::string(32'700, '[') +
                           std::string(32'700, ']') + "}";
  struct Case {
    std::string payload;
    std::string reason;
  } cases[] = {
      {deep, "the payload is nested deeper than 64 levels"},
      // The reader stops inside "é": the reason quotes half a character.
      {"\xc3\xa9", "the payload is not JSON: "},
      {"{\"aps\":{\"alert\":\"x\"}} {}", "the payload is not JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.substr(0, 40));
    const std::string error = deliver(c.payload);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(text::isValidUTF8(error)) << testing::PrintToString(error);
  }
  EXPECT_TRUE(presenter->summaries.empty());

  // The entry point still takes what it can show.
  EXPECT_EQ(deliver(R"({"aps":{"alert":{"title":"NVDA","body":"Buy"}}})"), "");
  EXPECT_TRUE(test::pumpUntil([&] { return !presenter->summaries.empty(); }));
  EXPECT_EQ(presenter->summaries, (std::vector<std::string>{"NVDA"}));
}

}  // namespace
}  // namespace nb
