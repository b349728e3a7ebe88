// Answers on screen: from a piece handed to the assistant to the first changed pixel of the
// answer on the X screen, and the main thread's time per piece, in the real assistant panel
// against a floor: a bare GTK 4 window of the panel's width whose text view gets the same
// pieces appended at its end (GtkTextView lays out only the paragraph that changed, and the
// lines on screen first), the cheapest way GTK shows a growing text.
//
// Each piece of the answer (4 bytes, as the service streams them) is handed over on the main
// thread: to the panel as the event payload the conversation model reads from the stream
// (AskNBViewModel::handlePayload: decoding, the model, the view, its rendering, layout and
// paint), to the floor straight into its label. A watcher thread with a connection of its own
// to the X server reads the answer's area of the window (XGetImage, every 0.5 ms) and notes
// when its pixels change; the next piece goes 5 ms after that change (or after 250 ms without
// one). Measured at answers of several lengths (1, 10, 30 and 100 KB by default): the answer
// up to that length less the measured pieces is given at once and drawn first, then the
// pieces follow. What it leaves out: the network and the event-stream reader (bench_sse measures
// those), which run on the transfer thread. Runs alternate floor and panel, in interleaved pairs,
// in one process; printed per run and as medians of the pairs: on-screen latency p50 / p90 / p99
// and the main thread's CPU time per piece (CLOCK_THREAD_CPUTIME_ID over the run / pieces),
// with the ratio panel / floor.
//
// Run a release build under a display with a window manager, like the GUI tests:
//   tests/support/run-gui build/bench/bench_answer_screen [PAIRS] [PIECES] [KB...] 2>/dev/null
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/assistant/AskNBView.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "platform/async/Executor.hpp"
#include "platform/async/MainExecutor.hpp"

// After every gtkmm header: Xlib's macros would break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An answer of the kind the service gives: headings, bold, lists, a code span, a link.
std::string answerText(std::size_t bytes) {
  const std::string paragraph =
      "## NVDA outlook\n\nNVIDIA's **data-centre revenue** grew again this quarter, with "
      "margins holding near `74%`. Analysts at [the desk](https://example.com/desk) see three "
      "drivers:\n\n- demand for training clusters\n- inference at the edge\n- software "
      "subscriptions\n\nRisks remain: supply, export rules and a richer valuation than its "
      "peers. ";
  std::string out;
  while (out.size() < bytes) out += paragraph;
  out.resize(bytes);
  return out;
}

std::vector<std::string> piecesOf(const std::string& text, std::size_t size) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = std::min(size, text.size() - i);
    // Never inside a UTF-8 sequence (the answer is ASCII, but keep the rule).
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads a rectangle of one X window over and over on its own connection and notes the time of
// every change of its pixels. The main thread moves the rectangle with the answer's area.
class PixelWatcher {
 public:
  explicit PixelWatcher(Window window) : window_(window) {
    thread_ = std::thread([this] { run(); });
  }
  ~PixelWatcher() {
    stop_ = true;
    thread_.join();
  }
  void watch(int x, int y, int width, int height) {
    std::lock_guard lock(mutex_);
    rect_ = {x, y, width, height};
  }
  // The time of the first change after `since`, if there was one yet.
  std::optional<Clock::time_point> changeAfter(Clock::time_point since) {
    std::lock_guard lock(mutex_);
    for (Clock::time_point t : changes_) {
      if (t > since) return t;
    }
    return std::nullopt;
  }
  bool ready() const { return ready_; }

 private:
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  static int ignoreErrors(Display*, XErrorEvent*) { return 0; }

  void run() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XSetErrorHandler(ignoreErrors);
    std::uint64_t last = 0;
    bool first = true;
    while (!stop_) {
      Rect r;
      {
        std::lock_guard lock(mutex_);
        r = rect_;
      }
      // The window may be smaller than the area for a while: read what there is of it.
      ::Window root = 0;
      int wx = 0, wy = 0;
      unsigned int ww = 0, wh = 0, border = 0, depth = 0;
      std::uint64_t hash = 1469598103934665603ULL;
      if (XGetGeometry(display, window_, &root, &wx, &wy, &ww, &wh, &border, &depth)) {
        // Only what is on the screen has pixels: a window reaching past its edge would fail
        // every read, and its changes would all count as missed.
        ::Window child = 0;
        int rx = 0, ry = 0;
        XTranslateCoordinates(display, window_, root, r.x, r.y, &rx, &ry, &child);
        const int screenH = DisplayHeight(display, DefaultScreen(display));
        const int screenW = DisplayWidth(display, DefaultScreen(display));
        const int w = std::min({r.width, static_cast<int>(ww) - r.x, screenW - rx});
        const int h = std::min({r.height, static_cast<int>(wh) - r.y, screenH - ry});
        if (w > 0 && h > 0) {
          if (XImage* image = XGetImage(display, window_, r.x, r.y, static_cast<unsigned>(w),
                                        static_cast<unsigned>(h), AllPlanes, ZPixmap)) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
            const std::size_t n = static_cast<std::size_t>(image->bytes_per_line) * image->height;
            for (std::size_t i = 0; i < n; i += 4) {
              hash = (hash ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16))) *
                     1099511628211ULL;
            }
            hash ^= static_cast<std::uint64_t>(h) << 32;
            XDestroyImage(image);
          }
        }
      }
      const Clock::time_point now = Clock::now();
      if (first) {
        first = false;
        ready_ = true;
      } else if (hash != last) {
        {
          std::lock_guard lock(mutex_);
          changes_.push_back(now);
          if (changes_.size() > 64) changes_.erase(changes_.begin());
        }
        // The main loop sleeps until something is due: this change is.
        g_main_context_wakeup(nullptr);
      }
      last = hash;
      std::this_thread::sleep_for(500us);
    }
    XCloseDisplay(display);
  }

  Window window_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ready_{false};
  std::mutex mutex_;
  Rect rect_;
  std::vector<Clock::time_point> changes_;
};

// Runs the main loop until `done` or the timeout. The main thread sleeps in between: only
// its own work, the timeout and the watcher's changes wake it.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  GMainContext* context = g_main_context_default();
  bool fired = false;
  const guint deadline = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  bool met = done();
  while (!met && !fired && Clock::now() < end) {
    g_main_context_iteration(context, TRUE);
    met = done();
  }
  if (!fired) g_source_remove(deadline);
  return met;
}

void runFor(std::chrono::milliseconds duration) {
  runUntil([] { return false; }, duration);
}

Gtk::Widget* findByClass(Gtk::Widget& root, const char* cssClass) {
  if (root.has_css_class(cssClass)) return &root;
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (Gtk::Widget* found = findByClass(*child, cssClass)) return found;
  }
  return nullptr;
}

struct RunResult {
  std::vector<double> latenciesMs;
  double cpuMsPerPiece = 0;
  std::size_t missed = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i =
      std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

double median(std::vector<double> v) {
  return percentile(std::move(v), 0.5);
}

// Streams the pieces into a shown window: `give` hands one over. The watched rectangle is the
// answer's area `area` (a scrolled window that grows to `height`, then scrolls and keeps the
// answer's end in view), from its top, its full width and `height` tall, taken anew before
// each piece: so it covers wherever the new text can appear.
RunResult stream(const char* what, Gtk::Window& window, Gtk::Widget& area, int height,
                 const std::vector<std::string>& pieces,
                 const std::function<void(const std::string&)>& give) {
  RunResult result;
  // A long answer given at once is laid out over a few frames.
  runFor(800ms);
  const Window xid = gdk_x11_surface_get_xid(window.get_surface()->gobj());
  PixelWatcher watcher(xid);
  int ax = 0, ay = 0, aw = 0;
  const auto aim = [&] {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(area.gobj(), GTK_WIDGET(window.gobj()), &bounds)) return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &sx, &sy);
    ax = static_cast<int>(bounds.origin.x + sx);
    ay = static_cast<int>(bounds.origin.y + sy);
    aw = static_cast<int>(bounds.size.width);
    watcher.watch(ax, ay, aw, height);
    return true;
  };
  // NB_BENCH_SHOTS=DIR: a screenshot of the screen halfway through each first run, with the
  // watched rectangle in root coordinates on stdout, to check what is watched.
  const char* shots = std::getenv("NB_BENCH_SHOTS");
  static int shotCount = 0;
  const bool shoot = shots && shotCount < 2;
  if (shoot) ++shotCount;
  if (!aim()) return result;
  static bool toldRenderer = false;
  if (!toldRenderer) {
    toldRenderer = true;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    std::printf("renderer: %s\n", renderer ? G_OBJECT_TYPE_NAME(renderer) : "none");
  }
  runUntil([&] { return watcher.ready(); }, 2000ms);
  const double cpuStart = threadCpuSeconds();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    aim();
    if (shoot && i == pieces.size() / 2) {
      ::Window child = 0;
      int rx = 0, ry = 0;
      Display* display = gdk_x11_display_get_xdisplay(window.get_display()->gobj());
      XTranslateCoordinates(display, xid, DefaultRootWindow(display), ax, ay, &rx, &ry, &child);
      const std::string file = std::string(shots) + "/" + what + ".png";
      std::printf("shot %s: watched %d,%d %dx%d (root)\n", file.c_str(), rx, ry, aw, height);
      std::system(("import -window root " + file).c_str());
    }
    const Clock::time_point sent = Clock::now();
    give(piece);
    std::optional<Clock::time_point> seen;
    runUntil(
        [&] {
          seen = watcher.changeAfter(sent);
          return seen.has_value();
        },
        250ms);
    if (seen) {
      result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(*seen - sent).count());
    } else {
      ++result.missed;
    }
    runFor(5ms);
  }
  result.cpuMsPerPiece =
      (threadCpuSeconds() - cpuStart) * 1000.0 / static_cast<double>(pieces.size());
  return result;
}

// The floor: an undecorated window of the panel's width and style (its card's background and
// padding, the answer area's background, corners, font and padding), whose answer area is as
// tall as the panel's can grow and keeps the end of the text in view; a read-only text view
// gets each piece inserted at its end.
RunResult runFloor(const std::string& before, const std::vector<std::string>& pieces, int height) {
  Gtk::Window window;
  window.set_title("Answer floor");
  window.set_decorated(false);
  window.set_resizable(false);
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "window.floor { background: #0d1117; } .floor-card { padding: 16px; border: 1px solid "
      "transparent; } .floor-answer { background-color: #161b22; border-radius: 10px; } "
      ".floor-text, .floor-text text { font-size: 13px; color: #e6edf3; background: "
      "transparent; } .floor-text { padding: 12px; }");
  Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  window.add_css_class("floor");
  Gtk::Box card(Gtk::Orientation::VERTICAL, 0);
  card.add_css_class("floor-card");
  card.set_size_request(nb::AskNBView::width, -1);
  Gtk::ScrolledWindow scroll;
  scroll.add_css_class("floor-answer");
  scroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroll.set_min_content_height(height);
  scroll.set_max_content_height(height);
  Gtk::TextView text;
  text.add_css_class("floor-text");
  text.set_editable(false);
  text.set_cursor_visible(false);
  text.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
  scroll.set_child(text);
  auto adjustment = scroll.get_vadjustment();
  adjustment->signal_changed().connect([adjustment] {
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  });
  card.append(scroll);
  window.set_child(card);
  window.present();
  auto buffer = text.get_buffer();
  buffer->set_text(before);
  RunResult r = stream("floor", window, scroll, height, pieces,
                       [&](const std::string& piece) { buffer->insert(buffer->end(), piece); });
  window.destroy();
  runFor(200ms);
  return r;
}

RunResult runPanel(const std::string& before, const std::vector<std::string>& pieces, int height) {
  auto model = std::make_shared<nb::AskNBViewModel>();
  nb::AskNBPanelController::PanelRequest request{model, [] {}, [] {}};
  nb::AskNBPanelWindow panel(request);
  model->reset(std::string("user_bench"), std::string("NVDA"));
  // The panel opens under the pointer: near the screen's top, so that all of it, grown to its
  // tallest answer, is on the screen (the X server gives no pixels of a window off it).
  Display* display = gdk_x11_display_get_xdisplay(Gdk::Display::get_default()->gobj());
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 400, 60);
  XFlush(display);
  panel.present();
  // The answer block appears with the answer so far: give it, then watch its area.
  model->handlePayload(
      nlohmann::json{{"type", "text"}, {"content", before.empty() ? std::string(" ") : before}}
          .dump());
  runFor(300ms);
  Gtk::Widget* area = findByClass(panel.window(), "asknb-answer");
  RunResult r;
  if (area) {
    r = stream("panel", panel.window(), *area, height, pieces, [&](const std::string& piece) {
      model->handlePayload(nlohmann::json{{"type", "text"}, {"content", piece}}.dump());
    });
  }
  panel.orderOut();
  runFor(200ms);
  return r;
}

void print(const char* what, int pair, const RunResult& r) {
  std::printf("%4d  %-6s  %8.2f  %8.2f  %8.2f  %10.3f  %6zu\n", pair, what,
              percentile(r.latenciesMs, 0.5), percentile(r.latenciesMs, 0.9),
              percentile(r.latenciesMs, 0.99), r.cpuMsPerPiece, r.missed);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::size_t pieceCount = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 200;
  std::vector<std::size_t> sizesKB;
  for (int i = 3; i < argc; ++i) sizesKB.push_back(static_cast<std::size_t>(std::atoi(argv[i])));
  if (sizesKB.empty()) sizesKB = {1, 10, 30, 100};
  if (!gtk_init_check()) {
    std::fprintf(stderr, "bench_answer_screen: no display (run under tests/support/run-gui)\n");
    return 1;
  }
  Gtk::init_gtkmm_internals();
  nb::MainExecutor executor;
  nb::setMainExecutor(&executor);
  // The answer area grows up to 360 pixels before it scrolls.
  const int height = 360;
  std::printf("bench_answer_screen: %d pairs a length, %zu pieces of 4 bytes at its end\n", pairs,
              pieceCount);
  std::vector<std::string> summary;
  for (const std::size_t kb : sizesKB) {
    const std::size_t total = std::max(kb * 1024, pieceCount * 4);
    const std::string answer = answerText(total);
    const std::string before = answer.substr(0, total - pieceCount * 4);
    const std::vector<std::string> pieces = piecesOf(answer.substr(before.size()), 4);
    std::printf("\n%zu KB: %zu bytes given at once, then %zu pieces\n", kb, before.size(),
                pieces.size());
    std::printf("pair  run       p50 ms    p90 ms    p99 ms  CPU ms/piece  missed\n");
    std::vector<double> p50, p99, cpu, floorP50, floorP99;
    for (int i = 1; i <= pairs; ++i) {
      RunResult floor, panel;
      if (i % 2 == 1) {
        floor = runFloor(before, pieces, height);
        print("floor", i, floor);
        panel = runPanel(before, pieces, height);
        print("panel", i, panel);
      } else {
        panel = runPanel(before, pieces, height);
        print("panel", i, panel);
        floor = runFloor(before, pieces, height);
        print("floor", i, floor);
      }
      if (floor.cpuMsPerPiece > 0) cpu.push_back(panel.cpuMsPerPiece / floor.cpuMsPerPiece);
      p50.push_back(percentile(panel.latenciesMs, 0.5));
      p99.push_back(percentile(panel.latenciesMs, 0.99));
      floorP50.push_back(percentile(floor.latenciesMs, 0.5));
      floorP99.push_back(percentile(floor.latenciesMs, 0.99));
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "%4zu KB: panel p50 %.2f ms, p99 %.2f ms (text view p50 %.2f, p99 %.2f ms); "
                  "main-thread CPU per piece panel / text view %.2fx",
                  kb, median(p50), median(p99), median(floorP50), median(floorP99), median(cpu));
    summary.push_back(line);
  }
  std::printf("\nmedians of %d pairs:\n", pairs);
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  nb::setMainExecutor(nullptr);
  return 0;
}
