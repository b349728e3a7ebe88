// History entries: what each entry of a tab's history costs the application's own process.
//
// A dashboard view made by the application's factory, in a 1600x900 window, gets ENTRIES
// history entries of each kind in turn: same-document entries (history.pushState from the
// page, as a single-page dashboard makes them) and page-to-page navigations (each
// page loaded after the last has finished). The pushes come 105 ms apart: the engine refuses
// more than 100 in 10 seconds. Before, after each kind and after the view is
// closed, it reads this process's resident memory (VmRSS; the web and network processes are
// not counted) and prints the growth in all and per entry, with the main thread's longest
// stall (the longest gap between two ticks of a 5 ms timer, less the 5 ms).
//
//   tests/support/run-gui build/bench/bench_history [ENTRIES] [--swipe] 2>/dev/null
//
// ENTRIES defaults to 200. --swipe turns on the engine's swipe between history entries, which
// the application's views leave off, to show what it costs.
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// This process's resident memory in MiB.
double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// The longest time the main loop left a 5 ms timer waiting, from start() on.
class StallWatch {
 public:
  void start() {
    worst_ = 0ms;
    last_ = Clock::now();
    tick_ = Glib::signal_timeout().connect(
        [this] {
          const auto now = Clock::now();
          worst_ = std::max(
              worst_, std::chrono::duration_cast<std::chrono::milliseconds>(now - last_ - kPeriod));
          last_ = now;
          return true;
        },
        static_cast<unsigned>(kPeriod.count()));
  }
  std::chrono::milliseconds stop() {
    tick_.disconnect();
    return worst_;
  }

 private:
  static constexpr std::chrono::milliseconds kPeriod{5};
  sigc::connection tick_;
  Clock::time_point last_;
  std::chrono::milliseconds worst_{0};
};

bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  auto* context = g_main_context_default();
  while (!done()) {
    if (Clock::now() > end) return false;
    g_main_context_iteration(context, FALSE);
    if (!g_main_context_pending(context)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The pages: /entry?n=N (a titled page) and /push?count=N (N history.pushState calls, 10 ms
// apart; the title says when they are done).
class Pages {
 public:
  Pages() {
    server_.Get("/entry", [](const httplib::Request& req, httplib::Response& res) {
      const std::string n = req.get_param_value("n");
      res.set_content("<!doctype html><html><head><title>entry " + n +
                          "</title></head><body style='background:linear-gradient(#123,#9ab)'>"
                          "<h1>Entry " +
                          n + "</h1></body></html>",
                      "text/html");
    });
    server_.Get("/push", [](const httplib::Request& req, httplib::Response& res) {
      const std::string count = std::to_string(std::atoi(req.get_param_value("count").c_str()));
      res.set_content(
          "<!doctype html><html><head><title>pushing</title></head>"
          "<body style='background:linear-gradient(#321,#ba9)'><h1 id='h'>0</h1><script>"
          "var i = 0; function step() { i++;"
          " history.pushState({ i: i }, '', '?count=" +
              count +
              "&at=' + i); document.getElementById('h').textContent = String(i);"
              " if (i < " +
              count +
              ") setTimeout(step, 105); else document.title = 'pushed'; }"
              " setTimeout(step, 105);</script></body></html>",
          "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Pages() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct Step {
  const char* name;
  double before = 0, after = 0;
  std::chrono::milliseconds stall{0};
};

void print(const Step& step, int entries) {
  std::printf("%-22s %8.1f -> %8.1f MiB  %+8.1f MiB  %+8.1f KiB per entry  longest stall %lld ms\n",
              step.name, step.before, step.after, step.after - step.before,
              (step.after - step.before) * 1024.0 / entries,
              static_cast<long long>(step.stall.count()));
}

}  // namespace

int main(int argc, char** argv) {
  int entries = 200;
  bool swipe = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--swipe") == 0) {
      swipe = true;
    } else {
      entries = std::max(1, std::atoi(argv[i]));
    }
  }
  if (!gtk_init_check()) {
    std::fprintf(stderr, "bench_history: no display (run under tests/support/run-gui)\n");
    return 1;
  }
  Gtk::init_gtkmm_internals();
  nb::MainExecutor executor;
  nb::setMainExecutor(&executor);
  Pages pages;
  // The pages' host is the service's: they load as the dashboard does.
  nb::Bundle::main().overrideServiceBaseURL(pages.base());

  nb::WebViewContainer::Coordinator::Environment environment;
  environment.webState = &nb::WebState::shared();
  auto made = nb::WebViewContainer::makeWebView(
      nb::URL::parse(pages.base() + "/entry?n=0"),
      std::make_shared<nb::WebViewContainer::Coordinator>(environment));
  auto view = made.webView;
  if (swipe) view->setAllowsBackForwardNavigationGestures(true);
  auto window = std::make_unique<Gtk::Window>();
  window->set_default_size(1600, 900);
  window->set_child(nb::WebKitView::widget(*view));
  window->present();
  auto titled = [&](const std::string& title) {
    return [&view, title] { return !view->isLoading() && view->title() == title; };
  };
  if (!runUntil(titled("entry 0"), 30s)) {
    std::fprintf(stderr, "bench_history: the first page did not load\n");
    return 1;
  }
  // Settle: the first paint and the engine's own start-up allocations.
  runUntil([] { return false; }, 2s);
  std::printf("bench_history: %d entries of each kind, engine swipe %s, this process only\n",
              entries, swipe ? "on" : "off (as the application has it)");
  const double start = residentMiB();
  StallWatch watch;

  Step pushes{"pushState entries"};
  pushes.before = residentMiB();
  watch.start();
  view->load(
      nb::WebLoadRequest(*nb::URL::parse(pages.base() + "/push?count=" + std::to_string(entries))));
  const bool pushed = runUntil(titled("pushed"), 120s);
  pushes.stall = watch.stop();
  runUntil([] { return false; }, 1s);
  pushes.after = residentMiB();
  print(pushes, entries);

  Step loads{"page navigations"};
  loads.before = residentMiB();
  watch.start();
  bool loaded = true;
  for (int n = 1; n <= entries && loaded; ++n) {
    view->load(nb::WebLoadRequest(*nb::URL::parse(pages.base() + "/entry?n=" + std::to_string(n))));
    loaded = runUntil(titled("entry " + std::to_string(n)), 30s);
  }
  loads.stall = watch.stop();
  runUntil([] { return false; }, 1s);
  loads.after = residentMiB();
  print(loads, entries);

  // The tab closes: its view and window go.
  window->unset_child();
  window.reset();
  made = {};
  nb::WebState::shared().setWebView(nullptr);
  view.reset();
  runUntil([] { return false; }, 3s);
  const double closed = residentMiB();
  std::printf("%-22s %8.1f MiB in all: %+.1f MiB over the start, %.1f of %.1f MiB given back\n",
              "after the view closed", closed, closed - start, loads.after - closed,
              loads.after - start);
  if (!pushed || !loaded) {
    std::fprintf(stderr, "bench_history: the page did not make all its entries in time\n");
    return 1;
  }
  nb::setMainExecutor(nullptr);
  return 0;
}
