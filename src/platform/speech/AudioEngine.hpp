#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nb {

// 32-bit floating-point samples, one buffer per channel (not interleaved).
struct AudioFormat {
  double sampleRate = 0;
  unsigned channels = 0;
  bool operator==(const AudioFormat&) const = default;

  // 16 000 Hz, one channel: what the recognizer listens to.
  static AudioFormat speech() { return {16000, 1}; }
};

// One block of captured audio: `frames` samples for each channel.
struct AudioBuffer {
  AudioFormat format;
  std::size_t frames = 0;
  std::vector<std::vector<float>> channels;
};

// An audio engine failed to start; what() is the description shown to the user.
class AudioEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The microphone as an engine with one input bus and one tap on it: once started, the tap's
// block gets every `bufferSize` frames on the engine's own thread. Control calls are for the
// main thread and return at once.
class AudioEngine {
 public:
  using TapBlock = std::function<void(const AudioBuffer&)>;
  // No text once the input is open; else the description of why it did not open.
  using StartHandler = std::function<void(const std::optional<std::string>& failure)>;

  virtual ~AudioEngine() = default;

  // The input's format; no channels when there is no usable input device.
  virtual AudioFormat inputFormat() = 0;
  // Puts a tap on the input: blocks of `bufferSize` frames in `format`. Throws
  // std::logic_error when a tap is on already.
  virtual void installTap(std::size_t bufferSize, AudioFormat format, TapBlock block) = 0;
  // Takes the tap off; nothing happens when there is none. Once this returns, the block is
  // not called again.
  virtual void removeTap() = 0;
  virtual void prepare() = 0;
  // Starts opening the input without waiting for it. `done` is called once, on the main
  // executor, never inline: with no text when the input is open and capturing, else with the
  // reason it did not open. A start while the input is opening shares that opening's outcome;
  // a start while running succeeds. stop() (or the engine's end) during the opening ends it
  // and `done` gets a text.
  virtual void start(StartHandler done) = 0;
  // Stops capturing, or ends an opening under way.
  virtual void stop() = 0;
  // True from a successful opening until stop().
  virtual bool isRunning() const = 0;

  // The system's microphone (PulseAudio).
  static std::unique_ptr<AudioEngine> system();
};

}  // namespace nb
