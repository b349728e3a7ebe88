#pragma once

#include <memory>

#include "platform/speech/AudioEngine.hpp"

namespace nb {

// The microphone through PulseAudio (PipeWire serves the same interface): a record stream
// on the default source, which the sound server converts to the tap's rate and channels.
// The input's format is 16 000 Hz mono when the server has a default source, and has no
// channels when no server answers or it has no source. The stream is read on PulseAudio's own
// thread, which calls the tap block. The server is never started for us.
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
  void start() override;
  void stop() override;
  bool isRunning() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
