/*
 * Turns captured audio into 16 000 Hz mono samples and queues them for a recognition thread.
 * append, endAudio and cancel come from the audio side; takeAudio blocks on the recognition side
 * until samples, the end or a cancel arrive. All three share queued_, ended_ and cancelled_ under
 * mutex_, and each change wakes the waiter through changed_.
 */
#include "platform/speech/SpeechRecognizer.hpp"

#include <cmath>

namespace nb {

namespace {

// The buffer as 16 000 Hz mono: channels averaged, then linear interpolation between samples.
std::vector<float> toSpeechFormat(const AudioBuffer& buffer) {
  const std::size_t channels = buffer.channels.size();
  std::vector<float> mono(buffer.frames, 0.0f);
  if (channels == 0) return mono;
  for (const auto& channel : buffer.channels) {
    for (std::size_t f = 0; f < buffer.frames && f < channel.size(); ++f) mono[f] += channel[f];
  }
  if (channels > 1) {
    for (float& s : mono) s /= float(channels);
  }
  const double rate = buffer.format.sampleRate;
  if (rate <= 0 || rate == AudioFormat::speech().sampleRate || mono.empty()) return mono;
  const double step = rate / AudioFormat::speech().sampleRate;
  std::vector<float> out;
  // Step is input rate over 16 000: at 48 000 Hz it is 3, so every third sample is kept; at 44 100
  // Hz it is 2.75625, so neighbours are blended. Stopping before the last index keeps mono[i + 1]
  // in range, and a one-sample buffer gives nothing.
  for (double at = 0; at < double(mono.size() - 1); at += step) {
    const auto i = static_cast<std::size_t>(at);
    const double frac = at - double(i);
    out.push_back(float(mono[i] * (1 - frac) + mono[i + 1] * frac));
  }
  return out;
}

}  // namespace

void AudioBufferRecognitionRequest::append(const AudioBuffer& buffer) {
  // Converted before the lock is taken, so the lock is held only for the copy.
  std::vector<float> samples = toSpeechFormat(buffer);
  {
    std::lock_guard lock(mutex_);
    // Audio arriving after the end or a cancel is dropped.
    if (ended_ || cancelled_) return;
    queued_.insert(queued_.end(), samples.begin(), samples.end());
  }
  changed_.notify_all();
}

void AudioBufferRecognitionRequest::endAudio() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

bool AudioBufferRecognitionRequest::takeAudio(std::vector<float>& samples) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cancelled_ || ended_ || !queued_.empty(); });
  if (cancelled_) return false;
  // After the end, false comes only once the queue is drained, so audio appended before endAudio
  // still reaches the recognizer.
  if (queued_.empty()) return false;  // ended
  // The swap hands over every queued sample at once; clear then discards the caller's previous
  // contents, now in queued_.
  samples.swap(queued_);
  queued_.clear();
  return true;
}

void AudioBufferRecognitionRequest::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool AudioBufferRecognitionRequest::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

}  // namespace nb
