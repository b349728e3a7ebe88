#pragma once

// The hotkey on a real hot-key service, with settings of its own, its log and the ids its
// notifications carried: what the hotkey's GUI tests share.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/log/Logger.hpp"
#include "support/GuiTest.hpp"

namespace nb::test {

template <class Service>
class HotkeyFixture : public GuiTest {
 protected:
  // `suiteName` names the settings' suite; every test wants a name of its own.
  explicit HotkeyFixture(const std::string& suiteName) : suite(DefaultsSuite::open(suiteName)) {}

  std::shared_ptr<DefaultsSuite> suite;
  SettingsStore settings{suite};
  std::shared_ptr<Service> service = std::make_shared<Service>();
  GlobalHotkey hotkey{service, settings};
  LogCapture log;
  // The id each notification of a press carried, in order.
  std::vector<std::uint32_t> fired;
  NotificationCenter::ObserverToken token;

  void SetUp() override {
    GuiTest::SetUp();
    token = NotificationCenter::defaultCenter().addObserver(
        GlobalHotkey::didFireNotification(),
        [this](const Notification& n) { fired.push_back(std::any_cast<std::uint32_t>(n.object)); });
  }
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(token);
    GuiTest::TearDown();
  }
};

}  // namespace nb::test
