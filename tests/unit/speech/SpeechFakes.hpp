/*
 * Provides a scripted audio engine and speech recognizer so dictation can be driven one executor
 * turn at a time. FakeAudioEngine keeps all its state in a shared Script that the test also holds,
 * so an engine rebuilt for a new dictation still sees the same microphone. The engine records each
 * call by name and keeps the installed tap. It answers start() through mainExecutor() on a later
 * turn, or holds the answer until Script::open() when holdOpening is set. FakeRecognizer keeps
 * every task it creates, and each Task lets the test push partial, final or failing results into
 * the handler it was given.
 */
#pragma once

// A scripted microphone and recognizer for dictation tests.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/Executor.hpp"
#include "platform/speech/AudioEngine.hpp"
#include "platform/speech/SpeechRecognizer.hpp"

namespace nb::test {

class FakeAudioEngine final : public AudioEngine {
 public:
  struct Script {
    AudioFormat input{48000, 2};
    std::optional<std::string> startFailure;
    std::vector<std::string> calls;
    std::optional<AudioFormat> tapFormat;
    std::size_t tapFrames = 0;
    TapBlock tap;
    bool running = false;
    // When set, openings wait for open() instead of answering on the next turn.
    bool holdOpening = false;
    std::vector<StartHandler> opening;

    // Answers the openings under way, as the input opening or failing would.
    void open(const std::optional<std::string>& failure = std::nullopt) {
      if (opening.empty()) return;  // stopped meanwhile
      running = !failure;
      for (auto& done : std::exchange(opening, {})) done(failure);
    }
  };

  explicit FakeAudioEngine(std::shared_ptr<Script> script) : s_(std::move(script)) {}

  AudioFormat inputFormat() override { return s_->input; }
  void installTap(std::size_t frames, AudioFormat format, TapBlock block) override {
    // A second tap without removeTap throws, so a start that skips its teardown fails loudly
    // instead of passing.
    if (s_->tap) throw std::logic_error("tap already installed");
    s_->calls.push_back("installTap");
    s_->tapFrames = frames;
    s_->tapFormat = format;
    s_->tap = std::move(block);
  }
  void removeTap() override {
    // Only a tap that really existed is logged, so calling removeTap twice leaves one "removeTap"
    // entry in calls.
    if (s_->tap) s_->calls.push_back("removeTap");
    s_->tap = nullptr;
  }
  void prepare() override { s_->calls.push_back("prepare"); }
  void start(StartHandler done) override {
    s_->calls.push_back("start");
    // An engine that is already running reports success on the next turn without queuing an
    // opening.
    if (s_->running) {
      mainExecutor().post([done] { done(std::nullopt); });
      return;
    }
    s_->opening.push_back(std::move(done));
    // Only the first waiting opening posts an open. A later start while one is pending is answered
    // by that same open(), and under holdOpening nothing is posted until the test calls open().
    if (s_->holdOpening || s_->opening.size() > 1) return;
    // The lambda captures the shared script, not this, so the posted opening still runs after the
    // engine object is gone.
    mainExecutor().post([s = s_] { s->open(s->startFailure); });
  }
  void stop() override {
    s_->calls.push_back("stop");
    s_->running = false;
    if (s_->opening.empty()) return;
    // The waiting handlers are moved out at once, so a later open() finds nothing to answer; each
    // gets the "stopped" text on the next turn, not inside stop().
    mainExecutor().post([s = s_, waiting = std::exchange(s_->opening, {})] {
      for (auto& done : waiting) done(std::string("stopped"));
    });
  }
  bool isRunning() const override { return s_->running; }

 private:
  std::shared_ptr<Script> s_;
};

class FakeRecognizer final : public SpeechRecognizer {
 public:
  struct Task final : SpeechRecognitionTask {
    std::shared_ptr<AudioBufferRecognitionRequest> request;
    ResultHandler handler;
    bool cancelled = false;
    void cancel() override { cancelled = true; }
    // Each helper calls the stored handler directly with a result and an empty error, or with no
    // result and an error text. The call happens on the caller's turn, and the test then drains
    // the executor for what the dictation posts.
    void partial(const std::string& text) { handler(SpeechRecognitionResult{text, false}, {}); }
    void final(const std::string& text) { handler(SpeechRecognitionResult{text, true}, {}); }
    void fail() { handler(std::nullopt, std::string("recognizer failed")); }
  };

  bool available = true;
  std::vector<std::shared_ptr<Task>> tasks;

  bool isAvailable() const override { return available; }
  bool supportsOnDeviceRecognition() const override { return true; }
  std::shared_ptr<SpeechRecognitionTask> recognitionTask(
      std::shared_ptr<AudioBufferRecognitionRequest> request, ResultHandler handler) override {
    auto task = std::make_shared<Task>();
    task->request = std::move(request);
    task->handler = std::move(handler);
    tasks.push_back(task);
    return task;
  }
};

}  // namespace nb::test
