// The tray item on a private session bus, against the stand-in watcher: registration, what a
// tray reads back, clicks, and what happens without a tray.
#include <gtest/gtest.h>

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
  std::unique_ptr<test::StandInWatcher> startWatcher(bool host = true) {
    auto w = std::make_unique<test::StandInWatcher>(host);
    EXPECT_TRUE(pumpUntil([&] { return w->ready(); }));
    return w;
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
  item.onActivate = [&](int x, int y) { clicked = std::make_pair(x, y); };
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

TEST_F(StatusItemBusTest, AWatcherWithoutAHostIsNoTray) {
  auto watcher = startWatcher(false);
  StatusItem item("app.nimbaro.desktop");
  item.setInserted(true);
  ASSERT_TRUE(pumpUntil([&] { return item.availability() == A::noHost; }));
  EXPECT_FALSE(item.isVisible());
  watcher->registerHost();
  EXPECT_TRUE(pumpUntil([&] { return item.isVisible(); }));
}

}  // namespace
}  // namespace nb
