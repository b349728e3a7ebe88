// Assistant answer benchmark.
//
// 1. Piece latency: the local service (tests/fixtures/service) writes 1,000 answer pieces, each
//    stamped with the service's monotonic clock at the moment it is written; each travels
//    through APIClient::stream and the conversation model, and is rendered as the assistant
//    view renders it (Markdown into styled runs, Pango markup, a Pango layout at the answer's
//    width), at most once per frame like the view. Median and p99 of written → laid out.
// 2. Rendering a 10 KB answer once, as the view does on every redraw, against the 16.7 ms of
//    one frame at 60 Hz.
//
// Run a release build: cmake -DCMAKE_BUILD_TYPE=Release -DNB_BUILD_BENCH=ON, then
// bench_assistant. Needs the nb_fixture_service binary (built with the tests).
#include <pango/pangocairo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/net/URLSession.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using nb::AskNBViewModel;

constexpr const char* kToken = "bench-token";

struct ServiceProcess {
  pid_t pid = -1;
  int port = 0;
  ~ServiceProcess() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  bool start(const char* path) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execl(path, path, "--port", "0", "--token", kToken, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128];
    while (f && std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "LISTENING %d", &port) == 1) return true;
    }
    return false;
  }
};

struct Raw {
  nlohmann::ordered_json json;
  nlohmann::ordered_json toJSON() const { return json; }
};
struct AnyAnswer {
  static AnyAnswer fromJSON(const nlohmann::json&) { return {}; }
};

// Renders as the assistant view does and lays the markup out at the answer's width.
struct Renderer {
  PangoFontMap* fontMap = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(fontMap);
  PangoLayout* layout = pango_layout_new(context);
  Renderer() {
    PangoFontDescription* font = pango_font_description_from_string("Sans 13px");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, 664 * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  ~Renderer() {
    g_object_unref(layout);
    g_object_unref(context);
  }
  int render(const std::string& answer) {
    auto result = nb::MarkdownRenderer::render(answer);
    // GtkLabel reads <a href>; plain Pango does not, so links become underlined spans here.
    std::string markup = result.attributed.pangoMarkup();
    for (std::size_t at; (at = markup.find("<a href=\"")) != std::string::npos;) {
      const std::size_t end = markup.find("\">", at);
      markup.replace(at, end + 2 - at, "<span underline=\"single\">");
    }
    for (std::size_t at; (at = markup.find("</a>")) != std::string::npos;) {
      markup.replace(at, 4, "</span>");
    }
    pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return h + static_cast<int>(result.chartTickers.size());
  }
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

nb::Task<void> relay(nb::AsyncStream<nb::SSEEvent> in,
                     nb::AsyncStream<nb::SSEEvent>::Continuation out,
                     std::deque<std::int64_t>* stamps) {
  try {
    while (auto event = co_await in.next()) {
      auto j = nlohmann::json::parse(event->data, nullptr, false);
      if (j.is_object() && j.contains("sent_ns"))
        stamps->push_back(j["sent_ns"].get<std::int64_t>());
      out.yield(std::move(*event));
    }
    out.finish();
  } catch (...) {
    out.finish(std::current_exception());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* servicePath = argc > 1 ? argv[1] : NB_FIXTURE_SERVICE_PATH;
  Renderer renderer;

  // 2. A 10 KB answer.
  std::string big;
  for (int i = 0; big.size() < 10 * 1024; ++i) {
    big += "## Section " + std::to_string(i) +
           "\n\n**NVDA** carries a *BUY* signal; momentum & volume stay strong (P/E > 40). "
           "`RSI 61`, [source](https://example.com/" +
           std::to_string(i) +
           ")\n\n- one\n- two "
           "{{NBCHART:NVDA|1M}}\n\n";
  }
  std::vector<double> bigTimes;
  for (int i = 0; i < 50; ++i) {
    auto t0 = Clock::now();
    renderer.render(big);
    bigTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::printf("render 10 KB answer (%zu bytes): median %.2f ms, p99 %.2f ms (one frame: 16.7 ms)\n",
              big.size(), percentile(bigTimes, 0.5), percentile(bigTimes, 0.99));

  // 1. Piece latency through the real stream.
  ServiceProcess service;
  if (!service.start(servicePath)) {
    std::fprintf(stderr, "bench_assistant: cannot start %s\n", servicePath);
    return 1;
  }
  nb::ManualExecutor executor;
  nb::ScopedMainExecutor installed(executor);
  const std::string base = "http://127.0.0.1:" + std::to_string(service.port);
  auto client = std::make_unique<nb::APIClient>(
      std::make_shared<nb::URLSession>(nb::APIClient::makeSessionConfiguration()), base,
      [] { return std::shared_ptr<nb::WebView>(); });
  client->cachedToken = kToken;
  executor.run(client->post<AnyAnswer>("/__control/config", Raw{{{"chat_delay_ms", 1}}}));

  std::deque<std::int64_t> stamps;
  std::vector<nb::TaskHandle> relays;
  AskNBViewModel::Service s;
  s.stream = [&](AskNBViewModel::Body body) {
    auto [stream, producer] = nb::AsyncStream<nb::SSEEvent>::make();
    relays.push_back(nb::spawn(
        relay(client->stream(std::string(AskNBViewModel::chatPath), body), producer, &stamps)));
    return std::move(stream);
  };
  auto model = std::make_shared<AskNBViewModel>(s);
  // As the view does: a piece only marks the answer stale; the answer is rendered once per
  // frame (16.7 ms at 60 Hz) with every piece that arrived since the last one.
  std::vector<double> latencies;
  std::vector<std::int64_t> pending;
  bool stale = false;
  auto sub = model->answer.onChange([&](const std::string& answer) {
    if (answer.empty() || stamps.empty()) return;
    pending.push_back(stamps.front());
    stamps.pop_front();
    stale = true;
  });
  const auto frame = std::chrono::microseconds(16667);
  auto nextFrame = Clock::now();
  auto renderFrame = [&] {
    if (!stale) return;
    stale = false;
    renderer.render(model->answer.get());
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    for (std::int64_t sent : pending) latencies.push_back((now - sent) / 1e6);
    pending.clear();
  };
  model->reset(std::string("bench_user"), std::string("NVDA"));
  model->prompt = "/pieces 1000";
  model->send();
  executor.runUntil(
      [&] {
        if (Clock::now() >= nextFrame) {
          renderFrame();
          nextFrame = Clock::now() + frame;
        }
        return !model->isStreaming.get();
      },
      120s);
  renderFrame();  // the end of the stream shows its last pieces at once
  if (latencies.empty()) {
    std::fprintf(stderr, "bench_assistant: no pieces arrived (%s)\n",
                 model->error.get().value_or("").c_str());
    return 1;
  }
  std::printf(
      "piece written -> rendered over %zu pieces: median %.3f ms, p99 %.3f ms "
      "(answer grows to %zu bytes)\n",
      latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99),
      model->answer.get().size());
  return 0;
}
