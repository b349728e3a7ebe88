// The tray item on a private session bus, against the stand-in watcher: registration, what a
// tray reads back, clicks, and what happens without a tray.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "BusTestSupport.hpp"
#include "platform/statusitem/StatusItem.hpp"
#include "support/StandInWatcher.hpp"

namespace nb {
namespace {

using test::pumpUntil;
using A = StatusItem::Availability;

class StatusItemBusTest : public test::PrivateBusTest {
 protected:
  std::unique_ptr<test::StandInWatcher> startWatcher(bool host = true, bool lists = true) {
    auto w = std::make_unique<test::StandInWatcher>(host, lists);
    EXPECT_TRUE(pumpUntil([&] { return w->ready(); }));
    return w;
  }
  // A new watcher in the place of `previous`, which lists its items.
  std::unique_ptr<test::StandInWatcher> startWatcherAfter(
      std::unique_ptr<test::StandInWatcher> previous) {
    previous.reset();
    return startWatcher();
  }
  // Runs the main context until the bus has answered a call sent now on the item's connection:
  // the answers to everything the item asked before have been handled by then.
  static void settle() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    bool answered = false;
    g_dbus_connection_call(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer done) {
          GVariant* reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (reply) g_variant_unref(reply);
          *static_cast<bool*>(done) = true;
        },
        &answered);
    EXPECT_TRUE(pumpUntil([&] { return answered; }));
    g_object_unref(bus);
  }
  static StatusItem::Appearance look(std::string label) {
    return {"app.nimbaro.desktop", label, "▲ +100.0%", label.empty() ? "Nimbaro" : label, label};
  }
};

TEST_F(StatusItemBusTest, RegistersWithTheWatcherAndShowsWhatATrayReads) {
  auto watcher = startWatcher();
  StatusItem item("app.nimbaro.desktop");
  item.setAppearance(look("▲ +3.5%"));
  std::vector<A> seen;
  item.onAvailabilityChanged = [&](A a) { seen.push_back(a); };
  item.setInserted(true);
  ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::shown; }));
  EXPECT_TRUE(item.isVisible());
  ASSERT_EQ(watcher->registered(), (std::vector<std::string>{item.busName()}));
  const std::string service = item.busName();
  EXPECT_EQ(watcher->stringProperty(service, "Id"), "app.nimbaro.desktop");
  EXPECT_EQ(watcher->stringProperty(service, "Category"), "ApplicationStatus");
  EXPECT_EQ(watcher->stringProperty(service, "Status"), "Active");
  EXPECT_EQ(watcher->stringProperty(service, "IconName"), "app.nimbaro.desktop");
  EXPECT_EQ(watcher->stringProperty(service, "XAyatanaLabel"), "▲ +3.5%");
  EXPECT_EQ(watcher->stringProperty(service, "Title"), "▲ +3.5%");
  EXPECT_EQ(watcher->toolTip(service),
            std::make_pair(std::string("▲ +3.5%"), std::string("▲ +3.5%")));

  watcher->takeItemSignals();
  item.setAppearance(look("▼ -0.4%"));
  ASSERT_TRUE(
      pumpUntil([&] { return watcher->stringProperty(service, "XAyatanaLabel") == "▼ -0.4%"; }));
  std::vector<std::string> signals;
  ASSERT_TRUE(pumpUntil([&] {
    for (auto& s : watcher->takeItemSignals()) signals.push_back(s);
    return signals.size() >= 3;
  }));
  EXPECT_EQ(signals, (std::vector<std::string>{"NewTitle", "NewToolTip", "XAyatanaNewLabel"}));

  std::optional<std::pair<int, int>> clicked;
  item.onActivate = [&](const StatusItem::Activation& a) { clicked = std::make_pair(a.x, a.y); };
  ASSERT_TRUE(watcher->activate(service, 640, 12));
  EXPECT_EQ(clicked, std::make_pair(640, 12));

  item.setInserted(false);
  EXPECT_FALSE(item.isVisible());
  EXPECT_TRUE(pumpUntil([&] { return !watcher->stringProperty(service, "Id"); }));
}

TEST_F(StatusItemBusTest, WithoutAWatcherTheItemCannotBeSeenUntilOneComes) {
  StatusItem item("app.nimbaro.desktop");
  item.setInserted(true);
  ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::noWatcher; }));
  EXPECT_FALSE(item.isVisible());

  // A panel that starts later gets the item.
  auto watcher = startWatcher();
  ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::shown; }));
  EXPECT_EQ(watcher->registered().size(), 1u);
  watcher.reset();
  EXPECT_TRUE(pumpUntil([&] { return item.availability() == A::noWatcher; }));
}

// A host that comes later shows the item only if the watcher lists it then.
TEST_F(StatusItemBusTest, AWatcherWithoutAHostIsNoTray) {
  for (const bool lists : {true, false}) {
    SCOPED_TRACE(lists ? "the host lists the item" : "the host drops the item");
    auto watcher = startWatcher(false, lists);
    StatusItem item("app.nimbaro.desktop");
    item.setInserted(true);
    ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::noHost; }));
    EXPECT_FALSE(item.isVisible());
    watcher->registerHost();
    EXPECT_TRUE(
        pumpUntil([&] { return item.availability() == (lists ? A::shown : A::notListed); }));
    EXPECT_EQ(item.isVisible(), lists);
  }
}

// GNOME Shell's AppIndicator extension takes every registration but lists (and shows) only
// the items it could read, so a host existing does not make the item seen.
TEST_F(StatusItemBusTest, AnItemTheWatcherDoesNotListIsNotSeen) {
  auto watcher = startWatcher(true, false);
  StatusItem item("app.nimbaro.desktop");
  item.setInserted(true);
  ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::notListed; }));
  EXPECT_FALSE(item.isVisible());
  EXPECT_EQ(watcher->registered().size(), 1u) << "registered, yet not listed";

  // Listed, then dropped by the host: the item is seen, then not.
  auto listing = startWatcherAfter(std::move(watcher));
  ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::shown; }));
  listing->dropItem(item.busName());
  EXPECT_TRUE(pumpUntil([&] { return item.availability() == A::notListed; }));
  EXPECT_FALSE(item.isVisible());
}

// A panel that quits while the item is asking it again (its list changed) takes the tray away:
// the question then fails for want of a watcher, which says nothing of the item being shown.
TEST_F(StatusItemBusTest, APanelThatQuitsWhileAskedLeavesTheItemUnseen) {
  auto watcher = startWatcher();
  StatusItem item("app.nimbaro.desktop");
  item.setInserted(true);
  ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::shown; }));

  // The item hears of the change only after the watcher's name is gone, so it asks nobody.
  watcher->dropItem(item.busName());
  watcher.reset();
  ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::noWatcher; }));
  settle();
  EXPECT_EQ(item.availability(), A::noWatcher);
  EXPECT_FALSE(item.isVisible());

  // The panel back: the item is registered and seen again.
  watcher = startWatcher();
  EXPECT_TRUE(pumpUntil([&] { return item.isVisible(); }));
}

// Hosts that show menus read the standard menu at the path the item names and click its
// entries; hosts that cannot find the icon by name (a program run from its build folder) draw
// the pixels the item sends.
TEST_F(StatusItemBusTest, OffersItsMenuAndItsIconAsPixels) {
  auto watcher = startWatcher();
  StatusItem item("app.nimbaro.desktop");
  StatusItem::Appearance appearance = look("");
  appearance.iconThemePath = std::string(NB_BINARY_DIR) + "/share/icons";
  item.setAppearance(appearance);
  std::vector<std::string> ran;
  item.setMenu({{"Open Glance", [&] { ran.push_back("glance"); }},
                {"Open Dashboard", [&] { ran.push_back("dashboard"); }},
                {"Ask NB", [&] { ran.push_back("ask"); }}});
  item.setInserted(true);
  ASSERT_TRUE(pumpUntil([&] { return item.isVisible(); }));
  const std::string service = item.busName();

  const auto menu = watcher->menu(service);
  ASSERT_TRUE(menu) << "no Menu property or no menu at its path";
  ASSERT_EQ(menu->size(), 3u);
  EXPECT_EQ((*menu)[0].second, "Open Glance");
  EXPECT_EQ((*menu)[1].second, "Open Dashboard");
  EXPECT_EQ((*menu)[2].second, "Ask NB");
  ASSERT_TRUE(watcher->clickMenuEntry(service, (*menu)[1].first));
  ASSERT_TRUE(watcher->clickMenuEntry(service, (*menu)[2].first));
  ASSERT_TRUE(pumpUntil([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"dashboard", "ask"}));

  // The build folder's theme has its index too, for trays that look the name up through it.
  EXPECT_TRUE(std::filesystem::exists(appearance.iconThemePath + "/hicolor/index.theme"));
  const auto pixmaps = watcher->iconPixmaps(service);
  ASSERT_TRUE(pixmaps);
  ASSERT_FALSE(pixmaps->empty()) << "the icon only by a name the host cannot find";
  for (const auto& p : *pixmaps) {
    SCOPED_TRACE(testing::Message() << p.width << "x" << p.height);
    EXPECT_GT(p.width, 0);
    EXPECT_EQ(p.argb.size(), static_cast<std::size_t>(p.width) * p.height * 4);
    bool opaque = false;
    for (std::size_t i = 0; i < p.argb.size(); i += 4) opaque = opaque || p.argb[i] == 255;
    EXPECT_TRUE(opaque) << "an icon of transparent pixels";
  }
}

}  // namespace
}  // namespace nb
