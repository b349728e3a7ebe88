#pragma once

#include <memory>

#include "platform/speech/AudioEngine.hpp"

namespace nb {

// The microphone through PulseAudio (PipeWire serves the same interface): a record stream on
// the default source, which the sound server converts to the tap's rate and channels, so the
// input's format is 16 000 Hz mono; a missing server or source shows when the input opens.
// Connecting to the server and setting up the stream happen on PulseAudio's own thread, never
// on the caller's: start() returns at once and its outcome arrives on the main executor. The
// stream is read on that thread too, which calls the tap block. The server is never started
// for us.
class PulseAudioEngine final : public AudioEngine {
 public:
  PulseAudioEngine();
  ~PulseAudioEngine() override;
  PulseAudioEngine(const PulseAudioEngine&) = delete;
  PulseAudioEngine& operator=(const PulseAudioEngine&) = delete;

  AudioFormat inputFormat() override;
  void installTap(std::size_t bufferSize, AudioFormat format, TapBlock block) override;
  void removeTap() override;
  void prepare() override;
  void start(StartHandler done) override;
  void stop() override;
  bool isRunning() const override;

  // The text `done` gets when stop() or the engine's end cuts an opening short.
  static constexpr const char* stoppedText = "The microphone was stopped before it opened.";

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nb
