// Answers that come in very many pieces, or in one enormous one, through the whole road: the
// local service writes them, the service client reads the stream on its transfer thread and
// the main loop, the conversation model applies the events, and the real assistant panel
// shows them on an X display. Printed per case: the answer's size, how long the stream took
// to its end and the answer to be on screen, the main loop's longest stall (the longest gap
// between two turns of a timer due every millisecond, less that millisecond) with the 99th
// percentile of those gaps, and the frames the panel drew while the answer streamed.
//
//   tiny:     100,000 events of 38 bytes (a "text" payload of a one-letter word and its space)
//   longword: one event whose data line is the stream's whole line limit, 1 MB, one word
//
// Run a release build under a display with a window manager, like the GUI tests:
//   tests/support/run-gui build/bench/bench_answer_flood [RUNS] 2>/dev/null
// Needs the nb_fixture_service binary (built with the tests).
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "ServiceProcess.hpp"
#include "platform/async/Executor.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/net/URLSession.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  bool met = done();
  while (!met && Clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    met = done();
  }
  return met;
}

void collect(Gtk::Widget& root, std::vector<Gtk::Label*>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root);
      label && label->has_css_class("asknb-answer-block") && label->is_drawable())
    out.push_back(label);
  for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
    collect(*child, out);
}

// The bytes of text the answer's labels show.
std::size_t shownBytes(Gtk::Widget& root) {
  std::vector<Gtk::Label*> labels;
  collect(root, labels);
  std::size_t bytes = 0;
  for (auto* label : labels) bytes += label->get_text().bytes();
  return bytes;
}

// The gaps between turns of a timer due every millisecond, and the panel's frames.
class LoopWatch {
 public:
  explicit LoopWatch(Gtk::Widget& card) : card_(card) {
    last_ = Clock::now();
    timer_ = Glib::signal_timeout().connect(
        [this] {
          const Clock::time_point now = Clock::now();
          gapsMs_.push_back(std::chrono::duration<double, std::milli>(now - last_).count() - 1);
          last_ = now;
          return true;
        },
        1);
    tick_ = card_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      ++frames_;
      return true;
    });
    // Where a frame's time goes: its update (the tick callbacks, the answer's flush among
    // them), layout and paint phases.
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(card_.gobj())) {
      clock_ = clock;
      const auto mark = [](GdkFrameClock*, gpointer data) {
        auto* phase = static_cast<Phase*>(data);
        phase->watch->enter(phase->index);
      };
      for (int i = 0; i < 4; ++i) {
        phases_[i] = {this, i};
        static const char* names[] = {"update", "layout", "paint", "after-paint"};
        handlers_[i] = g_signal_connect(clock, names[i], G_CALLBACK(+mark), &phases_[i]);
      }
    }
  }
  void enter(int phase) {
    const Clock::time_point now = Clock::now();
    if (phase > 0 && current_ == phase - 1)
      phaseMs_[phase - 1] += std::chrono::duration<double, std::milli>(now - since_).count();
    current_ = phase;
    since_ = now;
  }
  // Milliseconds spent in the update, layout and paint phases.
  double phaseMs(int i) const { return phaseMs_[i]; }
  ~LoopWatch() {
    if (clock_)
      for (gulong h : handlers_) g_signal_handler_disconnect(clock_, h);
    timer_.disconnect();
    card_.remove_tick_callback(tick_);
  }
  double longestMs() const {
    return gapsMs_.empty() ? 0 : *std::max_element(gapsMs_.begin(), gapsMs_.end());
  }
  double p99Ms() const {
    if (gapsMs_.empty()) return 0;
    std::vector<double> v = gapsMs_;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(0.99 * (v.size() - 1) + 0.5))];
  }
  int frames() const { return frames_; }

 private:
  Gtk::Widget& card_;
  sigc::connection timer_;
  guint tick_ = 0;
  Clock::time_point last_;
  std::vector<double> gapsMs_;
  int frames_ = 0;
  struct Phase {
    LoopWatch* watch;
    int index;
  };
  GdkFrameClock* clock_ = nullptr;
  Phase phases_[4];
  gulong handlers_[4] = {};
  int current_ = -1;
  Clock::time_point since_;
  double phaseMs_[3] = {};
};

struct Case {
  const char* name;
  std::string question;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  bench::ServiceProcess service;
  if (!service.start(NB_FIXTURE_SERVICE_PATH)) {
    std::fprintf(stderr, "bench_answer_flood: cannot start %s\n", NB_FIXTURE_SERVICE_PATH);
    return 1;
  }
  if (!gtk_init_check()) {
    std::fprintf(stderr, "bench_answer_flood: no display (run under tests/support/run-gui)\n");
    return 1;
  }
  Gtk::init_gtkmm_internals();
  nb::MainExecutor executor;
  nb::setMainExecutor(&executor);
  {
    auto client = std::make_unique<nb::APIClient>(
        std::make_shared<nb::URLSession>(nb::APIClient::makeSessionConfiguration()),
        "http://127.0.0.1:" + std::to_string(service.port),
        [] { return std::shared_ptr<nb::WebView>(); });
    client->cachedToken = bench::kServiceToken;
    nb::AskNBViewModel::Service s;
    s.stream = [&client](nb::AskNBViewModel::Body body) {
      return client->stream(std::string(nb::AskNBViewModel::chatPath), std::move(body));
    };
    auto model = std::make_shared<nb::AskNBViewModel>(s);
    nb::AskNBPanelController::PanelRequest request{model, [] {}, [] {}};
    nb::AskNBPanelWindow panel(request);
    model->reset(std::string("user_bench"), std::string("NVDA"));
    panel.present();
    runUntil([&] { return panel.window().get_mapped(); }, 5000ms);
    runUntil([] { return false; }, 300ms);

    const Case cases[] = {
        {"tiny", "/tiny 100000"},
        {"longword", "/longword " + std::to_string(nb::APIClient::maximumStreamLineBytes)},
    };
    std::printf("bench_answer_flood: %d runs a case\n", runs);
    std::printf("%-9s %4s %9s %10s %10s %12s %10s %7s %21s\n", "case", "run", "bytes", "stream s",
                "shown s", "longest ms", "p99 ms", "frames", "update/layout/paint s");
    for (const Case& c : cases) {
      for (int run = 1; run <= runs; ++run) {
        model->reset(std::string("user_bench"), std::string("NVDA"));
        runUntil([] { return false; }, 300ms);
        LoopWatch watch(panel.view().widget());
        const Clock::time_point start = Clock::now();
        model->prompt = c.question;
        model->send();
        runUntil([&] { return !model->isStreaming.get(); }, 600s);
        const double streamSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int frames = watch.frames();
        // On screen: the labels' text has stopped growing for 200 ms.
        std::size_t last = 0;
        Clock::time_point settledSince = Clock::now(), shownAt = Clock::now();
        runUntil(
            [&] {
              const std::size_t now = shownBytes(panel.window());
              if (now != last) {
                last = now;
                settledSince = shownAt = Clock::now();
              }
              return Clock::now() - settledSince > 200ms;
            },
            120s);
        const double shownSeconds = std::chrono::duration<double>(shownAt - start).count();
        if (model->error.get()) std::printf("error: %s\n", model->error.get()->c_str());
        std::printf("%-9s %4d %9zu %10.2f %10.2f %12.1f %10.2f %7d %7.2f/%6.2f/%6.2f\n", c.name,
                    run, model->answer.get().size(), streamSeconds, shownSeconds, watch.longestMs(),
                    watch.p99Ms(), frames, watch.phaseMs(0) / 1000, watch.phaseMs(1) / 1000,
                    watch.phaseMs(2) / 1000);
        std::fflush(stdout);
      }
    }
    model->reset(std::string("user_bench"), std::string("NVDA"));
    panel.orderOut();
    runUntil([] { return false; }, 200ms);
  }
  nb::setMainExecutor(nullptr);
  return 0;
}
