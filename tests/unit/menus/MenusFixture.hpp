#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/shell/NBKeyboardCommands.hpp"
#include "Nimbaro/web/OwnerGate.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/ui/CommandGroup.hpp"
#include "unit/assistant/FakeAskNBPanel.hpp"
#include "unit/controller/ControllerFixture.hpp"

namespace nb::test {

inline std::shared_ptr<DefaultsSuite> freshMenusSuite() {
  static int counter = 0;
  auto suite = DefaultsSuite::open("nb.test.menus." + std::to_string(++counter));
  if (!suite) throw std::runtime_error("cannot open a test suite");
  return suite;
}

// The titles of a list of items, dividers as "—" and submenus as "title >".
inline std::vector<std::string> titlesOf(const std::vector<CommandItem>& items) {
  std::vector<std::string> out;
  for (const CommandItem& item : items) {
    switch (item.kind) {
      case CommandItem::Kind::divider:
        out.push_back("—");
        break;
      case CommandItem::Kind::submenu:
        out.push_back(item.title + " >");
        break;
      case CommandItem::Kind::button:
        out.push_back(item.title);
        break;
    }
  }
  return out;
}

// The item of that title (submenus searched too); fails the test when there is none.
inline const CommandItem& itemTitled(const std::vector<CommandItem>& items,
                                     const std::string& title) {
  for (const CommandItem& item : items) {
    if (item.kind != CommandItem::Kind::divider && item.title == title) return item;
    if (item.kind == CommandItem::Kind::submenu) {
      for (const CommandItem& inner : item.items) {
        if (inner.title == title) return inner;
      }
    }
  }
  throw std::out_of_range("no item " + title);
}

// Keyboard commands on a private settings store, owner gate, web state, workspace controller
// (fake web views, recorded saves) and panel controller; the Open Ticker prompt only records
// its callback, which a test answers.
class MenusTest : public ControllerTest {
 protected:
  void SetUp() override { Bundle::main().overrideServiceBaseURL("https://nimbaro.test"); }

  // The controller, started on two tabs the first time it is asked for.
  WorkspaceController& workspaces() {
    if (!controller) {
      start({1,
             "wks_a",
             {workspace("wks_a", {tab("A", "/news"), tab("B", "/pro-charts")}, "B"),
              workspace("wks_b", {tab("C", "/briefings")}, "C")}});
      saves.clear();
    }
    return *controller;
  }

  // A fake view that the web state points at, as if it showed the dashboard.
  std::shared_ptr<FakeWebView> attachView(const std::string& path = "/stock-universe-dashboard") {
    auto view = FakeWebView::make();
    view->setURL(url("https://nimbaro.test" + path));
    webState.setWebView(view);
    attached.push_back(view);
    return view;
  }

  NBKeyboardCommands::Environment environment() {
    NBKeyboardCommands::Environment e;
    e.webState = &webState;
    e.workspaceController = [this]() -> WorkspaceController& { return workspaces(); };
    e.askPanel = &panel;
    e.askForSymbol = [this](std::function<void(std::optional<std::string>)> answer) {
      prompts.push_back(std::move(answer));
    };
    return e;
  }

  SettingsStore settings{freshMenusSuite()};
  OwnerGate gate{[this] { return webState.webView(); }};
  AskNBPanelController panel{FakeAskNBPanel::maker(std::make_shared<FakeAskNBPanel::Log>())};
  std::vector<std::function<void(std::optional<std::string>)>> prompts;
  std::vector<std::shared_ptr<FakeWebView>> attached;
  NBKeyboardCommands commands{gate, settings, environment()};
};

}  // namespace nb::test
