// Assistant answer benchmark: the answer rendered whole at every redraw (the view before)
// against the answer rendered block by block (the view now), measured side by side in one run.
//
// 1. Written -> laid out: the local service (tests/fixtures/service) writes answer pieces of
//    about 31 bytes (headings, paragraphs with bold, code spans and links, lists, a code block,
//    chart markers), each stamped with the service's monotonic clock at the moment it is
//    written; each travels through APIClient::stream and the conversation model and is
//    rendered and laid out as the assistant view does it: on the main loop's next idle turn,
//    once the pieces already waiting have been taken in. Answers of about 1, 10 and 30 KB (34,
//    335 and 1000 pieces; the shorter ones streamed several times, for about 1,000 pieces
//    each). Median and p99 of written -> laid out, against the 16.7 ms of one frame at 60 Hz.
//      whole:  MarkdownRenderer::render() of the whole answer, its markup laid out in one Pango
//              layout at the answer's width.
//      blocks: StreamingAnswerRenderer; one Pango layout per finished block, made once when the
//              block finishes; only the open tail is rendered and laid out again.
// 2. One more piece: what rendering and laying out the next piece costs once the answer is
//    about 1, 10 or 30 KB long (the 30 pieces that bring it there, recorded in 1. and replayed
//    here without the network, 10 times each). Median and p99.
//
// The conversation model logs every event (category askNB): run with stderr to /dev/null.
//
// Run a release build: cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNB_BUILD_BENCH=ON, then
// bench_assistant. Needs the nb_fixture_service binary (built with the tests).
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "Nimbaro/assistant/StreamingAnswerRenderer.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "ServiceProcess.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/net/URLSession.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using nb::AskNBViewModel;

constexpr const char* kToken = bench::kServiceToken;
using bench::ServiceProcess;

struct Raw {
  nlohmann::ordered_json json;
  nlohmann::ordered_json toJSON() const { return json; }
};
struct AnyAnswer {
  static AnyAnswer fromJSON(const nlohmann::json&) { return {}; }
};

// Pango layouts at the answer's width (688 points less the 24 of padding), as the answer's
// labels lay their markup out.
class Layouts {
 public:
  Layouts() { font_ = pango_font_description_from_string("Sans 13px"); }
  ~Layouts() {
    pango_font_description_free(font_);
    g_object_unref(context_);
  }
  PangoLayout* make() {
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, font_);
    pango_layout_set_width(layout, 664 * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    return layout;
  }
  // Sets the markup and lays it out; returns the height.
  static int layOut(PangoLayout* layout, const std::string& labelMarkup) {
    // GtkLabel reads <a href>; plain Pango does not, so links become underlined spans here.
    std::string markup;
    markup.reserve(labelMarkup.size());
    for (std::size_t at = 0; at < labelMarkup.size();) {
      if (labelMarkup.compare(at, 9, "<a href=\"") == 0) {
        markup += "<span underline=\"single\">";
        at = labelMarkup.find("\">", at) + 2;
      } else if (labelMarkup.compare(at, 4, "</a>") == 0) {
        markup += "</span>";
        at += 4;
      } else {
        markup += labelMarkup[at++];
      }
    }
    pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return h;
  }

 private:
  PangoFontMap* fontMap_ = pango_cairo_font_map_get_default();
  PangoContext* context_ = pango_font_map_create_context(fontMap_);
  PangoFontDescription* font_;
};

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutHandle = std::unique_ptr<PangoLayout, LayoutDeleter>;

// What the view did before: the whole answer rendered and laid out in one label each time.
class WholeAnswerView {
 public:
  explicit WholeAnswerView(Layouts& layouts) : layouts_(&layouts), layout_(layouts.make()) {}
  WholeAnswerView(const WholeAnswerView& other)
      : layouts_(other.layouts_), layout_(layouts_->make()) {}
  int show(const std::string& answer) {
    const auto result = nb::MarkdownRenderer::render(answer);
    return Layouts::layOut(layout_.get(), result.attributed.pangoMarkup()) +
           static_cast<int>(result.chartTickers.size());
  }

 private:
  Layouts* layouts_;
  LayoutHandle layout_;
};

// What the view does now: a label per finished block, laid out once; the tail laid out again.
class BlockAnswerView {
 public:
  explicit BlockAnswerView(Layouts& layouts) : layouts_(&layouts), tail_(layouts.make()) {}
  // A view that has shown what `other` showed, without its layouts (they are not laid out
  // again, only their height counts).
  BlockAnswerView(const BlockAnswerView& other)
      : layouts_(other.layouts_),
        renderer_(other.renderer_),
        blocksHeight_(other.blocksHeight_),
        tail_(layouts_->make()) {}

  int show(const std::string& answer) {
    const auto change = renderer_.update(answer);
    const auto& blocks = renderer_.blocks();
    if (change.restarted) {
      blocks_.clear();
      blocksHeight_ = 0;
    }
    for (std::size_t i = blocks.size() - change.newBlocks; i < blocks.size(); ++i) {
      blocks_.emplace_back(layouts_->make());
      blocksHeight_ +=
          Layouts::layOut(blocks_.back().get(), (i == 0 ? "" : "\n") + blocks[i].pangoMarkup());
    }
    if (change.tailChanged || change.newBlocks > 0) {
      const auto& tail = renderer_.tail();
      tailHeight_ =
          tail.empty()
              ? 0
              : Layouts::layOut(tail_.get(), (blocks.empty() ? "" : "\n") + tail.pangoMarkup());
    }
    return blocksHeight_ + tailHeight_ + static_cast<int>(renderer_.chartTickers().size());
  }

 private:
  Layouts* layouts_;
  nb::StreamingAnswerRenderer renderer_;
  std::vector<LayoutHandle> blocks_;
  int blocksHeight_ = 0;
  int tailHeight_ = 0;
  LayoutHandle tail_;
};

struct Figures {
  double median = 0, p99 = 0;
  std::size_t samples = 0;
};

Figures figuresOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double p) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
  };
  return {at(0.5), at(0.99), v.size()};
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

std::int64_t monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The conversation model on the local service, as the assistant panel has it.
class Session {
 public:
  Session(nb::ManualExecutor& executor, int port) : executor_(executor) {
    client_ = std::make_unique<nb::APIClient>(
        std::make_shared<nb::URLSession>(nb::APIClient::makeSessionConfiguration()),
        "http://127.0.0.1:" + std::to_string(port), [] { return std::shared_ptr<nb::WebView>(); });
    client_->cachedToken = kToken;
    executor_.run(client_->post<AnyAnswer>("/__control/config", Raw{{{"chat_delay_ms", 1}}}));
    AskNBViewModel::Service s;
    s.stream = [this](AskNBViewModel::Body body) {
      auto [stream, producer] = nb::AsyncStream<nb::SSEEvent>::make();
      relays_.push_back(nb::spawn(
          relay(client_->stream(std::string(AskNBViewModel::chatPath), body), producer, &stamps_)));
      return std::move(stream);
    };
    model_ = std::make_shared<AskNBViewModel>(s);
  }

  // Streams an answer of `pieces` pieces into `show`, called as the view renders: on the next
  // idle turn after pieces arrived. Adds each piece's written -> laid out to `latencies`;
  // `record` (when given) gets every answer as it grew.
  bool stream(int pieces, const std::function<void(const std::string&)>& show,
              std::vector<double>& latencies, std::vector<std::string>* record = nullptr) {
    stamps_.clear();
    std::vector<std::int64_t> waiting;
    bool stale = false;
    auto sub = model_->answer.onChange([&](const std::string& answer) {
      if (answer.empty() || stamps_.empty()) return;
      waiting.push_back(stamps_.front());
      stamps_.pop_front();
      if (record) record->push_back(answer);
      stale = true;
    });
    auto redraw = [&] {
      if (!stale) return;
      stale = false;
      show(model_->answer.get());
      const std::int64_t now = monotonicNow();
      for (std::int64_t sent : waiting) latencies.push_back((now - sent) / 1e6);
      waiting.clear();
    };
    model_->reset(std::string("bench_user"), std::string("NVDA"));
    model_->prompt = "/pieces " + std::to_string(pieces);
    model_->send();
    executor_.runUntil(
        [&] {
          redraw();
          return !model_->isStreaming.get();
        },
        120s);
    redraw();
    if (model_->error.get()) {
      std::fprintf(stderr, "bench_assistant: %s\n", model_->error.get()->c_str());
      return false;
    }
    return true;
  }

 private:
  nb::ManualExecutor& executor_;
  std::unique_ptr<nb::APIClient> client_;
  std::deque<std::int64_t> stamps_;
  std::vector<nb::TaskHandle> relays_;
  std::shared_ptr<AskNBViewModel> model_;
};

struct Size {
  const char* name;
  int pieces;
  int streams;
};
constexpr Size kSizes[] = {{"1 KB", 34, 30}, {"10 KB", 335, 3}, {"30 KB", 1000, 1}};

template <class View>
Figures onePiece(const std::vector<std::string>& grown, std::size_t upTo, Layouts& layouts) {
  constexpr std::size_t window = 30;
  constexpr int repeats = 10;
  std::vector<double> times;
  View before(layouts);
  const std::size_t first = upTo > window ? upTo - window : 0;
  for (std::size_t i = 0; i < first; ++i) before.show(grown[i]);
  for (std::size_t i = first; i < upTo; ++i) {
    for (int r = 0; r < repeats; ++r) {
      View view(before);
      const auto t0 = Clock::now();
      view.show(grown[i]);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    before.show(grown[i]);
  }
  return figuresOf(times);
}

}  // namespace

int main(int argc, char** argv) {
  const char* servicePath = argc > 1 ? argv[1] : NB_FIXTURE_SERVICE_PATH;
  ServiceProcess service;
  if (!service.start(servicePath)) {
    std::fprintf(stderr, "bench_assistant: cannot start %s\n", servicePath);
    return 1;
  }
  nb::ManualExecutor executor;
  nb::ScopedMainExecutor installed(executor);
  Session session(executor, service.port);
  Layouts layouts;

  // The first answer of the process also waits for its connection and first calls; it is not
  // measured.
  std::vector<double> warmUp;
  if (!session.stream(
          34, [](const std::string&) {}, warmUp))
    return 1;

  std::printf("1. piece written -> laid out (one frame at 60 Hz: 16.7 ms)\n");
  std::printf("%-6s %-7s %8s %9s %9s %8s\n", "answer", "view", "bytes", "median", "p99", "pieces");
  std::vector<std::string> grown;  // the 30 KB answer as it grew
  std::size_t bytes[3] = {};
  for (std::size_t k = 0; k < 3; ++k) {
    const Size& size = kSizes[k];
    for (const char* path : {"whole", "blocks"}) {
      const bool whole = std::string(path) == "whole";
      std::vector<double> latencies;
      for (int n = 0; n < size.streams; ++n) {
        std::vector<std::string> answers;
        WholeAnswerView wholeView(layouts);
        BlockAnswerView blockView(layouts);
        auto show = [&](const std::string& a) { whole ? wholeView.show(a) : blockView.show(a); };
        if (!session.stream(size.pieces, show, latencies, &answers)) return 1;
        if (answers.empty()) {
          std::fprintf(stderr, "bench_assistant: no pieces arrived\n");
          return 1;
        }
        bytes[k] = answers.back().size();
        if (k == 2 && !whole) grown = std::move(answers);
      }
      const Figures f = figuresOf(latencies);
      std::printf("%-6s %-7s %8zu %6.2f ms %6.2f ms %8zu\n", size.name, path, bytes[k], f.median,
                  f.p99, f.samples);
    }
  }

  std::printf("\n2. one more piece: rendered and laid out\n");
  std::printf("%-6s %-7s %9s %9s\n", "answer", "view", "median", "p99");
  for (std::size_t k = 0; k < 3; ++k) {
    std::size_t upTo = 0;
    while (upTo < grown.size() && grown[upTo].size() <= bytes[k]) ++upTo;
    const Figures whole = onePiece<WholeAnswerView>(grown, upTo, layouts);
    const Figures blocks = onePiece<BlockAnswerView>(grown, upTo, layouts);
    std::printf("%-6s %-7s %6.3f ms %6.3f ms\n", kSizes[k].name, "whole", whole.median, whole.p99);
    std::printf("%-6s %-7s %6.3f ms %6.3f ms\n", kSizes[k].name, "blocks", blocks.median,
                blocks.p99);
  }
  return 0;
}
