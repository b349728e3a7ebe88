#pragma once

// A scripted microphone and recognizer for dictation tests.
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  };

  explicit FakeAudioEngine(std::shared_ptr<Script> script) : s_(std::move(script)) {}

  AudioFormat inputFormat() override { return s_->input; }
  void installTap(std::size_t frames, AudioFormat format, TapBlock block) override {
    if (s_->tap) throw std::logic_error("tap already installed");
    s_->calls.push_back("installTap");
    s_->tapFrames = frames;
    s_->tapFormat = format;
    s_->tap = std::move(block);
  }
  void removeTap() override {
    if (s_->tap) s_->calls.push_back("removeTap");
    s_->tap = nullptr;
  }
  void prepare() override { s_->calls.push_back("prepare"); }
  void start() override {
    s_->calls.push_back("start");
    if (s_->startFailure) throw AudioEngineError(*s_->startFailure);
    s_->running = true;
  }
  void stop() override {
    s_->calls.push_back("stop");
    s_->running = false;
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
