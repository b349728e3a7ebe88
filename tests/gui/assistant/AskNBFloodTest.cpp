// Answers that are large in how they come: a hundred thousand tiny events, and one word as long
// as a stream line may be. Through the real service client and the real panel, the main loop
// keeps answering while they stream (a timer of its own keeps firing, the panel keeps drawing
// frames), the answer shows whole, a long word wraps inside the panel's width, and the memory
// of a huge answer comes back once the panel starts a new session.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "gui/assistant/AskNBPanelFixture.hpp"
#include "support/ProcessMemory.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using FloodClock = std::chrono::steady_clock;
using test::findAll;
using test::liveHeapBytes;
using test::residentBytes;

// How long the main loop stood still: the longest time between two turns of a timer that is
// due every 5 ms, less those 5 ms; and how many frames the panel drew meanwhile.
class MainLoopWatch {
 public:
  explicit MainLoopWatch(Gtk::Widget& card) : card_(card) {
    last_ = FloodClock::now();
    timer_ = Glib::signal_timeout().connect(
        [this] {
          const FloodClock::time_point now = FloodClock::now();
          if (now - last_ - 5ms > longest_) {
            longest_ = now - last_ - 5ms;
            longestAfterFrames_ = frames_;
          }
          last_ = now;
          return true;
        },
        5);
    tick_ = card_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      ++frames_;
      return true;
    });
  }
  ~MainLoopWatch() {
    timer_.disconnect();
    card_.remove_tick_callback(tick_);
  }
  std::chrono::milliseconds longestStall() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
  }
  int frames() const { return frames_; }
  int longestAfterFrames() const { return longestAfterFrames_; }

 private:
  Gtk::Widget& card_;
  sigc::connection timer_;
  guint tick_ = 0;
  FloodClock::time_point last_;
  FloodClock::duration longest_{};
  int frames_ = 0;
  int longestAfterFrames_ = 0;
};

class AskNBFloodTest : public test::AskNBPanelFixture {
 protected:
  std::vector<Gtk::Label*> shownAnswerLabels() {
    std::vector<Gtk::Label*> labels;
    for (auto* label : findAll<Gtk::Label>(window())) {
      if (label->has_css_class("asknb-answer-block") && label->is_drawable()) {
        labels.push_back(label);
      }
    }
    return labels;
  }
  // The bytes the answer's labels show, without the zero-width spaces a long word may break at.
  std::size_t shownAnswerBytes() {
    std::size_t bytes = 0;
    for (auto* label : shownAnswerLabels()) {
      const std::string text = label->get_text();
      std::size_t breaks = 0;
      for (std::size_t at = text.find("\u200B"); at != std::string::npos;
           at = text.find("\u200B", at + 3))
        ++breaks;
      bytes += text.size() - 3 * breaks;
    }
    return bytes;
  }
  Gtk::Widget& answerArea() {
    Gtk::Widget* area = nullptr;
    for (auto* scroll : findAll<Gtk::ScrolledWindow>(window())) {
      if (scroll->has_css_class("asknb-answer")) area = scroll;
    }
    EXPECT_TRUE(area);
    return *area;
  }
};

// Before, every piece copied the whole answer and the events of a burst were all handled in
// one turn of the main loop: the application stood still for more than 20 minutes.
TEST_F(AskNBFloodTest, AHundredThousandTinyEventsLeaveTheApplicationAnswering) {
  showPanel();
  MainLoopWatch watch(panel->view().widget());
  int framesWhileStreaming = 0;
  std::size_t shownWhileStreaming = 0;
  ask("/tiny 100000");
  ASSERT_TRUE(runMainLoopUntil(
      [&] {
        if (model().isStreaming.get()) {
          framesWhileStreaming = watch.frames();
          shownWhileStreaming = std::max(shownWhileStreaming, model().answer.get().size());
        }
        return !model().isStreaming.get();
      },
      300s))
      << "the stream did not end; " << model().answer.get().size() << " bytes so far";
  EXPECT_FALSE(model().error.get().has_value()) << model().error.get().value_or("");
  // Each event brings a one-letter word and its space, or (one in a hundred) a line feed.
  EXPECT_EQ(model().answer.get().size(), 199000u);
  EXPECT_GT(framesWhileStreaming, 10) << "the panel drew frames while the answer streamed";
  EXPECT_GT(shownWhileStreaming, 0u);
  const std::string expected =
      MarkdownRenderer::render(model().answer.get()).attributed.plainText();
  ASSERT_TRUE(runMainLoopUntil([&] {
    std::size_t lines = 0;
    for (char c : expected) lines += c == '\n';
    // Every label but the first begins with the line feed that joins it to the one before; a
    // label that continues a long paragraph stands for the space it was cut after.
    return shownAnswerBytes() >= expected.size() - lines;
  }));
  // The goal on a release build is 50 ms; this sanitized build on a loaded machine gets far
  // more, still far below the fault.
  EXPECT_LT(watch.longestStall(), 1500ms) << "the main loop stood still, after frame "
                                          << watch.longestAfterFrames() << " of " << watch.frames();
  screenshot("flood-1-tiny-events");
}

// Before, a line of the whole limit given as one word stalled the main thread for seconds,
// was drawn over the rest of the answer, and its memory stayed after the panel was reset.
TEST_F(AskNBFloodTest, AWordAsLongAsTheLineLimitWrapsInsideThePanel) {
  showPanel();
  const long before = residentBytes();
  const long heapBefore = liveHeapBytes();
  MainLoopWatch watch(panel->view().widget());
  ask("/longword " + std::to_string(APIClient::maximumStreamLineBytes));
  ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }, 120s));
  EXPECT_FALSE(model().error.get().has_value()) << model().error.get().value_or("");
  const std::size_t word = model().answer.get().size();
  ASSERT_GT(word, APIClient::maximumStreamLineBytes - 64);
  ASSERT_TRUE(runMainLoopUntil([&] { return shownAnswerBytes() == word; }, 120s))
      << shownAnswerBytes() << " of " << word << " bytes shown";
  EXPECT_LT(watch.longestStall(), 3000ms) << "the main loop stood still";

  // The word wraps inside the answer's area: no label is wider than it.
  const int width = answerArea().get_width();
  ASSERT_GT(width, 0);
  ASSERT_TRUE(runMainLoopUntil([&] {
    for (auto* label : shownAnswerLabels()) {
      if (label->get_width() == 0 || label->get_width() > width) return false;
    }
    return true;
  }));
  EXPECT_LE(window().get_width(), 720 + 2 * 60) << "the panel keeps its width";
  screenshot("flood-2-long-word");
  const long shown = residentBytes();
  const long heapShown = liveHeapBytes();

  // A new session gives the memory back.
  controller->hide();
  showPanel();
  ASSERT_TRUE(runMainLoopUntil([&] { return shownAnswerLabels().empty(); }));
  // The panel hands freed memory back to the system a moment after a large answer has gone.
  // Waited for, up to a limit: the checks below say what is still held if it never comes.
  (void)runMainLoopUntil(
      [&] {
        return liveHeapBytes() - heapBefore < (32L << 20)
#if !defined(__SANITIZE_ADDRESS__)
               && residentBytes() - before < (100L << 20)
#endif
            ;
      },
      3s);
  const long after = residentBytes();
  const long heapAfter = liveHeapBytes();
  std::printf(
      "resident: %ld MB before, %ld MB shown, %ld MB after a new session; heap in use "
      "%ld, %ld, %ld MB\n",
      before >> 20, shown >> 20, after >> 20, heapBefore >> 20, heapShown >> 20, heapAfter >> 20);
  EXPECT_LT(heapAfter - heapBefore, 32L << 20) << "what the long word took is still held";
#if !defined(__SANITIZE_ADDRESS__)
  // Given back to the system, not only freed (the sanitizer's allocator keeps what it frees).
  EXPECT_LT(after - before, 100L << 20) << "what the long word took stayed resident";
#endif
}

}  // namespace
}  // namespace nb
