// The widget host program as the desktop runs it, from the build folder with no handler of
// nimbaro: links registered (the test's data and config folders are empty): a click on a
// widget starts the nimbaro beside the host with the widget's link when Nimbaro is not
// running, and hands the link to the running Nimbaro over its bus name when it is.
#include <giomm.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// After gtkmm/giomm: Xlib's macros break glibmm's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "platform/foundation/Bundle.hpp"
#include "support/ChildProcess.hpp"
#include "support/LocalService.hpp"
#include "support/WaitFor.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::waitFor;

const std::string kHostProgram = std::string(NB_BINARY_DIR) + "/src/nimbaro-widgets";

bool logOnStandardError() {
  return !std::filesystem::exists("/run/systemd/journal/socket");
}

// What a shell command prints.
std::string outputOf(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

std::vector<unsigned long> visibleWindowsNamed(const std::string& pattern) {
  std::vector<unsigned long> ids;
  const std::string out = outputOf("xdotool search --onlyvisible --name '" + pattern + "'");
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    if (!line.empty()) ids.push_back(std::stoul(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ids;
}

// Whether the window shows any light pixel: the widget's text has drawn on its dark card,
// so its content, and with it its link, has arrived.
bool showsText(unsigned long window) {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display.get(), window, &attributes) ||
      attributes.map_state != IsViewable) {
    return false;
  }
  XImage* image = XGetImage(display.get(), window, 0, 0, attributes.width, attributes.height,
                            AllPlanes, ZPixmap);
  if (!image) return false;
  bool light = false;
  for (int y = 0; y < attributes.height && !light; ++y) {
    for (int x = 0; x < attributes.width && !light; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const auto channel = [&](unsigned long mask) {
        return (pixel & mask) * 255 / mask;  // masks are contiguous bits
      };
      light = channel(image->red_mask) > 200 && channel(image->green_mask) > 200 &&
              channel(image->blue_mask) > 200;
    }
  }
  XDestroyImage(image);
  return light;
}

// The process that owns the application's name on the session bus, if any.
std::optional<unsigned> nameOwnerProcess(const std::string& name) {
  try {
    auto bus = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
    auto reply = bus->call_sync(
        "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
        Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create(name)),
        "org.freedesktop.DBus");
    Glib::Variant<guint32> pid;
    reply.get_child(pid, 0);
    return pid.get();
  } catch (const Glib::Error&) {
    return std::nullopt;  // no owner
  }
}

std::size_t stockPageLoads(const nlohmann::json& requests, const std::string& ticker) {
  std::size_t n = 0;
  for (const auto& r : requests) {
    if (r.value("method", "") == "GET" && r.value("path", "") == "/stock-detail" &&
        r.contains("query") && r["query"].value("ticker", "") == ticker) {
      ++n;
    }
  }
  return n;
}

// Ends the Nimbaro the host started (not this test's child) by its process id.
class StartedApplication {
 public:
  ~StartedApplication() {
    if (!pid) return;
    kill(static_cast<pid_t>(*pid), SIGTERM);
    if (!waitFor([this] { return kill(static_cast<pid_t>(*pid), 0) != 0; }, 10s)) {
      ADD_FAILURE() << "the application did not end";
      kill(static_cast<pid_t>(*pid), SIGKILL);
    }
  }
  std::optional<unsigned> pid;
};

TEST(WidgetLinkTest, AClickStartsNimbaroWithTheLinkOrHandsItToTheRunningOne) {
  Gio::init();
  test::LocalService service;
  // The first visible row is amd; its case is kept in the link.
  AppGroupContainer::write(
      std::vector<AppGroupContainer::WatchlistRow>{
          {"amd", "AMD", 161.2, 1.5, std::nullopt, std::nullopt}},
      AppGroupContainer::kWatchlistKey);
  ChildProcess::Options options;
  options.setVariables["NB_SERVICE_BASE_URL"] = service.baseURL();
  {
    ChildProcess::Options add = options;
    add.arguments = {"--add", "WatchlistGlance", "--family", "small"};
    ChildProcess placing(kHostProgram, add);
    ASSERT_EQ(placing.waitForExit(30s), 0) << placing.standardError();
    // Listing what is placed asks the display how the widgets show: with gtkmm ready for the
    // display's object, so the toolkit does not complain.
    ChildProcess::Options list = options;
    list.arguments = {"--list"};
    ChildProcess listing(kHostProgram, list);
    ASSERT_EQ(listing.waitForExit(30s), 0) << listing.standardError();
    EXPECT_EQ(listing.standardError().find("CRITICAL"), std::string::npos)
        << listing.standardError();
  }
  const std::string appId = Bundle::main().bundleIdentifier();
  ASSERT_FALSE(nameOwnerProcess(appId)) << "Nimbaro runs already";

  ChildProcess host(kHostProgram, options);
  std::vector<unsigned long> widgets;
  ASSERT_TRUE(waitFor(
      [&] {
        widgets = visibleWindowsNamed("^Watchlist Glance$");
        return widgets.size() == 1 && showsText(widgets[0]);
      },
      60s))
      << host.standardError();
  const std::string click =
      "xdotool mousemove --sync --window " + std::to_string(widgets[0]) + " 60 60 click 1";

  // Not running: the host starts the nimbaro beside it, which opens the link.
  ASSERT_EQ(std::system(click.c_str()), 0);
  auto opened = service.waitForRequests(
      [](const nlohmann::json& r) { return stockPageLoads(r, "amd") >= 1; }, 90s);
  ASSERT_TRUE(opened) << host.standardError();
  StartedApplication nimbaro;
  ASSERT_TRUE(waitFor([&] { return (nimbaro.pid = nameOwnerProcess(appId)).has_value(); }, 30s));
  if (logOnStandardError()) {
    EXPECT_NE(host.standardError().find("started " + std::string(NB_BINARY_DIR) +
                                        "/src/nimbaro for nimbaro://stock-detail?ticker=amd"),
              std::string::npos)
        << host.standardError();
  }

  // Running: the link goes over the bus to that Nimbaro. Its windows are put away first, so
  // the click reaches the widget below them.
  outputOf("xdotool search --all --onlyvisible --pid " + std::to_string(*nimbaro.pid) +
           " --name '.' windowminimize --sync %@");
  ASSERT_EQ(std::system(click.c_str()), 0);
  ASSERT_TRUE(service.waitForRequests(
      [](const nlohmann::json& r) { return stockPageLoads(r, "amd") >= 2; }, 60s))
      << host.standardError();
  EXPECT_EQ(nameOwnerProcess(appId), nimbaro.pid) << "one Nimbaro";
  if (logOnStandardError()) {
    EXPECT_NE(host.standardError().find("handed nimbaro://stock-detail?ticker=amd to the running " +
                                        appId),
              std::string::npos)
        << host.standardError();
  }
  host.terminate();
}

}  // namespace
}  // namespace nb
