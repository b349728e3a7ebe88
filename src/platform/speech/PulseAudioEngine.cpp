#include "platform/speech/PulseAudioEngine.hpp"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/Executor.hpp"

namespace nb {

namespace {

// The tap on the input: replaced on the main thread, called on PulseAudio's thread.
struct Tap {
  std::mutex mutex;
  AudioEngine::TapBlock block;
  std::size_t bufferSize = 1024;
  AudioFormat format = AudioFormat::speech();
};

// One opening of the input: a threaded main loop, a context on it and a record stream on the
// default source. Everything after construction happens on the loop's thread until the
// destructor (main thread) takes it down; `opened` is called there once, when the stream is
// ready or the server or stream failed.
class Connection {
 public:
  using Opened = std::function<void(std::optional<std::string> failure)>;

  Connection(std::shared_ptr<Tap> tap, Opened opened)
      : tap_(std::move(tap)), opened_(std::move(opened)) {
    std::lock_guard lock(tap_->mutex);
    format_ = tap_->format;
    bufferSize_ = tap_->bufferSize;
  }

  ~Connection() {
    if (!loop_) return;
    if (running_) {
      pa_threaded_mainloop_lock(loop_);
      closing_ = true;
      if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
      }
      if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
      }
      pa_threaded_mainloop_unlock(loop_);
      pa_threaded_mainloop_stop(loop_);
    }
    pa_threaded_mainloop_free(loop_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts the loop's thread, which then connects; the failure when the thread cannot start.
  std::optional<std::string> open() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return "the audio thread could not start";
    // Queued before the thread runs: even finding the server (the environment, the client
    // configuration, the X11 root window) stays off the caller's thread.
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(loop_), &Connection::onBegin, this);
    if (pa_threaded_mainloop_start(loop_) < 0) return "the audio thread could not start";
    running_ = true;
    return std::nullopt;
  }

 private:
  static void onBegin(pa_mainloop_api* api, void* self) {
    auto* c = static_cast<Connection*>(self);
    if (c->closing_) return;
    c->context_ = pa_context_new(api, "Nimbaro");
    if (!c->context_) {
      c->finish("the sound server's connection could not be made");
      return;
    }
    pa_context_set_state_callback(c->context_, &Connection::onContextState, c);
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      c->finish(pa_strerror(pa_context_errno(c->context_)));
    }
  }

  static void onContextState(pa_context* context, void* self) {
    auto* c = static_cast<Connection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
      c->openStream();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
      c->finish(pa_strerror(pa_context_errno(context)));
    }
  }

  void openStream() {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(format_.sampleRate),
                        static_cast<uint8_t>(format_.channels)};
    stream_ = pa_stream_new(context_, "Dictation", &spec, nullptr);
    if (!stream_) {
      finish(pa_strerror(pa_context_errno(context_)));
      return;
    }
    pa_stream_set_state_callback(stream_, &Connection::onStreamState, this);
    pa_stream_set_read_callback(stream_, &Connection::onRead, this);
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);  // every field: the server's choice
    attr.fragsize = static_cast<uint32_t>(bufferSize_ * spec.channels * sizeof(float));
    if (pa_stream_connect_record(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
      finish(pa_strerror(pa_context_errno(context_)));
    }
  }

  static void onStreamState(pa_stream* stream, void* self) {
    auto* c = static_cast<Connection*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
      c->finish(std::nullopt);
    } else if (!PA_STREAM_IS_GOOD(state)) {
      c->finish(pa_strerror(pa_context_errno(c->context_)));
    }
  }

  static void onRead(pa_stream* s, size_t, void* self) {
    auto* c = static_cast<Connection*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0) {
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
      if (data) {
        const auto* samples = static_cast<const float*>(data);
        c->pending_.insert(c->pending_.end(), samples, samples + bytes / sizeof(float));
      }
      pa_stream_drop(s);
    }
    c->deliver();
  }

  // Hands on every whole block of the tap's size.
  void deliver() {
    const unsigned channels = format_.channels;
    const std::size_t blockSamples = bufferSize_ * channels;
    std::size_t offset = 0;
    while (pending_.size() - offset >= blockSamples) {
      AudioBuffer buffer{format_, bufferSize_, std::vector<std::vector<float>>(channels)};
      for (unsigned ch = 0; ch < channels; ++ch) {
        buffer.channels[ch].resize(bufferSize_);
        for (std::size_t f = 0; f < bufferSize_; ++f) {
          buffer.channels[ch][f] = pending_[offset + f * channels + ch];
        }
      }
      offset += blockSamples;
      std::lock_guard lock(tap_->mutex);
      if (tap_->block) tap_->block(buffer);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  // The first outcome is the one reported; a stream that fails later only stops giving audio.
  void finish(std::optional<std::string> failure) {
    if (reported_) return;
    reported_ = true;
    opened_(std::move(failure));
  }

  const std::shared_ptr<Tap> tap_;
  const Opened opened_;
  AudioFormat format_;
  std::size_t bufferSize_ = 1024;
  pa_threaded_mainloop* loop_ = nullptr;
  bool running_ = false;
  // Under the loop's lock from here on.
  bool closing_ = false;
  bool reported_ = false;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::vector<float> pending_;  // interleaved samples not yet handed on
};

}  // namespace

// Main-thread state; the loop's thread reaches it only through posts to the main executor.
struct PulseAudioEngine::Impl {
  enum class Phase { idle, opening, running };

  std::shared_ptr<Tap> tap = std::make_shared<Tap>();
  std::unique_ptr<Connection> connection;
  Phase phase = Phase::idle;
  // Counts openings; the outcome of one that stop() ended is dropped.
  std::uint64_t opening = 0;
  std::vector<StartHandler> waiting;

  void opened(std::uint64_t which, const std::optional<std::string>& failure) {
    if (which != opening || phase != Phase::opening) return;
    if (failure) {
      connection.reset();
      phase = Phase::idle;
    } else {
      phase = Phase::running;
    }
    for (auto& done : std::exchange(waiting, {})) done(failure);
  }

  // Takes the connection down; an opening under way ends with the stopped text.
  void close() {
    connection.reset();
    phase = Phase::idle;
    ++opening;
    if (waiting.empty()) return;
    if (Executor* main = currentMainExecutor()) {
      main->post([waiting = std::exchange(waiting, {})] {
        for (auto& done : waiting) done(std::string(stoppedText));
      });
    }
  }
};

std::unique_ptr<AudioEngine> AudioEngine::system() {
  return std::make_unique<PulseAudioEngine>();
}

PulseAudioEngine::PulseAudioEngine() : impl_(std::make_shared<Impl>()) {}

PulseAudioEngine::~PulseAudioEngine() {
  impl_->close();
}

AudioFormat PulseAudioEngine::inputFormat() {
  return AudioFormat::speech();
}

void PulseAudioEngine::installTap(std::size_t bufferSize, AudioFormat format, TapBlock block) {
  std::lock_guard lock(impl_->tap->mutex);
  if (impl_->tap->block) throw std::logic_error("a tap is already installed on the input");
  impl_->tap->bufferSize = bufferSize == 0 ? 1024 : bufferSize;
  impl_->tap->format = format.channels == 0 ? AudioFormat::speech() : format;
  impl_->tap->block = std::move(block);
}

void PulseAudioEngine::removeTap() {
  std::lock_guard lock(impl_->tap->mutex);
  impl_->tap->block = nullptr;
}

void PulseAudioEngine::prepare() {}

void PulseAudioEngine::start(StartHandler done) {
  Executor& main = mainExecutor();
  if (impl_->phase == Impl::Phase::running) {
    main.post([done] { done(std::nullopt); });
    return;
  }
  impl_->waiting.push_back(std::move(done));
  if (impl_->phase == Impl::Phase::opening) return;
  impl_->phase = Impl::Phase::opening;
  const std::uint64_t which = ++impl_->opening;
  std::weak_ptr<Impl> weak = impl_;
  std::shared_ptr<Executor::Anchor> anchor = main.anchor();
  impl_->connection = std::make_unique<Connection>(
      impl_->tap, [weak, which, anchor](std::optional<std::string> failure) {
        anchor->post([weak, which, failure = std::move(failure)] {
          if (auto impl = weak.lock()) impl->opened(which, failure);
        });
      });
  if (std::optional<std::string> failure = impl_->connection->open()) {
    main.post([weak, which, failure = *failure] {
      if (auto impl = weak.lock()) impl->opened(which, failure);
    });
  }
}

void PulseAudioEngine::stop() {
  if (impl_->phase == Impl::Phase::idle) return;
  impl_->close();
}

bool PulseAudioEngine::isRunning() const {
  return impl_->phase == Impl::Phase::running;
}

}  // namespace nb
