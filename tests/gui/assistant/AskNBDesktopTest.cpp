// The assistant panel of the real nimbaro program on a desktop with a window manager, called
// up by its global hotkey while another application has the keyboard, and put away again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.hpp"
#include "support/LocalService.hpp"
#include "support/OtherClient.hpp"
#include "support/Screenshot.hpp"
#include "support/TempDir.hpp"
#include "support/XScreen.hpp"

namespace nb::test {
namespace {

using namespace std::chrono_literals;

const std::string kNimbaro = std::string(NB_BINARY_DIR) + "/src/nimbaro";

// Waits for a condition of the display or of the program, which run on their own.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string describe(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += n + " ";
  return out;
}

// The top of the screen, where the panel stands, once the panel has drawn itself.
void screenshotTop(XWindowId panel, const std::string& name) {
  EXPECT_TRUE(eventually([&] {
    auto drawn = captureWindow(panel);
    return drawn && showsSomething(*drawn);
  })) << "the panel draws itself";
  auto image = captureScreen({0, 0}, 1920, 700);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->savePng(artifactsDir("assistant") / (name + ".png")));
}

TEST(AskNBDesktopTest, TheHotkeyCallsThePanelUpOverAnotherApplicationFromLaunchOn) {
  LocalService service;
  TempDir data("nb-asknb-desktop");
  ChildProcess::Options options;
  options.setVariables["NB_SERVICE_BASE_URL"] = service.baseURL();
  options.setVariables["XDG_DATA_HOME"] = data.path().string();
  ChildProcess app(kNimbaro, options);

  // At its first launch the program asks whether it may send notifications, and registers the
  // hotkey once that is answered (Esc: "Don't Allow").
  const std::string registered = "global hotkey registered (key=49, mod=768)";
  ASSERT_TRUE(eventually(
      [&] {
        if (app.standardError().find(registered) != std::string::npos) return true;
        const auto active = activeWindow();
        if (active && has(windowTypes(*active), "_NET_WM_WINDOW_TYPE_DIALOG")) {
          xdotool("key --clearmodifiers Escape");
          // One Escape for the question: the next once it has gone.
          (void)eventually([&] { return activeWindow() != active; }, 5s);
        }
        return false;
      },
      90s))
      << app.standardError();

  // Another application has the keyboard; the panel was never shown before.
  OtherClient other("Another application", {200, 300}, 900, 600);
  for (bool numLock : {false, true}) {
    SCOPED_TRACE(numLock ? "Num Lock on" : "Num Lock off");
    if (numLock) xdotool("key Num_Lock");
    clickInto(other.window());
    ASSERT_TRUE(eventually([&] { return activeWindow() == other.window(); }));

    xdotool("key ctrl+shift+space");
    std::optional<XWindowId> panel;
    ASSERT_TRUE(eventually([&] { return (panel = clientNamed("Ask NB")).has_value(); }))
        << "the panel is shown\n"
        << app.standardError();
    EXPECT_TRUE(eventually([&] { return activeWindow() == panel; })) << "it has the keyboard";
    EXPECT_TRUE(has(windowTypes(*panel), "_NET_WM_WINDOW_TYPE_UTILITY"));
    // Above the other windows, on every desktop, in no task bar.
    std::vector<std::string> states;
    EXPECT_TRUE(eventually([&] {
      states = windowStates(*panel);
      return has(states, "_NET_WM_STATE_ABOVE") && has(states, "_NET_WM_STATE_STICKY") &&
             has(states, "_NET_WM_STATE_SKIP_TASKBAR");
    })) << describe(states);
    screenshotTop(*panel, numLock ? "desktop-2-hotkey-num-lock" : "desktop-1-hotkey");

    // The same key puts it away again.
    xdotool("key ctrl+shift+space");
    EXPECT_TRUE(eventually([&] { return !clientNamed("Ask NB"); })) << "the key hides it";
    if (numLock) xdotool("key Num_Lock");
  }
  app.terminate();
}

}  // namespace
}  // namespace nb::test
