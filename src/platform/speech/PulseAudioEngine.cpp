#include "platform/speech/PulseAudioEngine.hpp"

#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace nb {

namespace {

// One connection to the sound server, with the thread that runs its callbacks.
class Connection {
 public:
  Connection() {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Nimbaro");
    pa_context_set_state_callback(context_, &Connection::onState, this);
  }
  ~Connection() {
    if (started_) {
      pa_threaded_mainloop_lock(loop_);
      pa_context_disconnect(context_);
      pa_threaded_mainloop_unlock(loop_);
      pa_threaded_mainloop_stop(loop_);
    }
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects; gives an empty text when ready, else the server's description of the failure.
  std::string open() {
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return pa_strerror(pa_context_errno(context_));
    }
    if (pa_threaded_mainloop_start(loop_) < 0) return "the audio thread could not start";
    started_ = true;
    Lock lock(*this);
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return {};
      if (!PA_CONTEXT_IS_GOOD(state)) return pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_wait(loop_);
    }
  }

  struct Lock {
    explicit Lock(Connection& c) : loop(c.loop_) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  // Waits, with the lock held, until the loop thread signals.
  void wait() { pa_threaded_mainloop_wait(loop_); }

 private:
  static void onState(pa_context*, void* self) { static_cast<Connection*>(self)->signal(); }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool started_ = false;
};

// Runs an introspection call and waits for its callback.
struct SourceQuery {
  Connection* connection;
  bool done = false;
  std::string name;
  bool found = false;

  static void onServer(pa_context*, const pa_server_info* info, void* self) {
    auto* q = static_cast<SourceQuery*>(self);
    if (info && info->default_source_name) q->name = info->default_source_name;
    q->done = true;
    q->connection->signal();
  }
  static void onSource(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* q = static_cast<SourceQuery*>(self);
    if (info && info->sample_spec.channels > 0) q->found = true;
    if (eol != 0) {
      q->done = true;
      q->connection->signal();
    }
  }
  void waitFor(pa_operation* op) {
    if (!op) return;
    while (!done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) connection->wait();
    pa_operation_unref(op);
  }
};

}  // namespace

struct PulseAudioEngine::Impl {
  std::mutex tapMutex;
  TapBlock tap;
  std::size_t bufferSize = 1024;
  AudioFormat tapFormat = AudioFormat::speech();

  std::unique_ptr<Connection> connection;
  pa_stream* stream = nullptr;
  std::vector<float> pending;  // interleaved samples not yet handed on

  static void onStreamState(pa_stream*, void* self) {
    static_cast<Impl*>(self)->connection->signal();
  }

  static void onRead(pa_stream* s, size_t, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0) {
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
      if (data) {
        const auto* samples = static_cast<const float*>(data);
        impl->pending.insert(impl->pending.end(), samples, samples + bytes / sizeof(float));
      }
      pa_stream_drop(s);
    }
    impl->deliver();
  }

  void deliver() {
    const unsigned channels = tapFormat.channels;
    const std::size_t blockSamples = bufferSize * channels;
    std::size_t offset = 0;
    while (pending.size() - offset >= blockSamples) {
      AudioBuffer buffer{tapFormat, bufferSize, std::vector<std::vector<float>>(channels)};
      for (unsigned c = 0; c < channels; ++c) {
        buffer.channels[c].resize(bufferSize);
        for (std::size_t f = 0; f < bufferSize; ++f) {
          buffer.channels[c][f] = pending[offset + f * channels + c];
        }
      }
      offset += blockSamples;
      std::lock_guard lock(tapMutex);
      if (tap) tap(buffer);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  void close() {
    if (connection && stream) {
      Connection::Lock lock(*connection);
      pa_stream_set_read_callback(stream, nullptr, nullptr);
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
    }
    stream = nullptr;
    connection.reset();
    pending.clear();
  }
};

std::unique_ptr<AudioEngine> AudioEngine::system() {
  return std::make_unique<PulseAudioEngine>();
}

PulseAudioEngine::PulseAudioEngine() : impl_(std::make_unique<Impl>()) {}

PulseAudioEngine::~PulseAudioEngine() {
  impl_->close();
}

AudioFormat PulseAudioEngine::inputFormat() {
  Connection connection;
  if (!connection.open().empty()) return {AudioFormat::speech().sampleRate, 0};
  Connection::Lock lock(connection);
  SourceQuery query{&connection, false, {}, false};
  if (const char* chosen = std::getenv("PULSE_SOURCE"); chosen && *chosen) {
    query.name = chosen;
  } else {
    query.waitFor(pa_context_get_server_info(connection.context(), &SourceQuery::onServer, &query));
  }
  if (!query.name.empty()) {
    query.done = false;
    query.waitFor(pa_context_get_source_info_by_name(connection.context(), query.name.c_str(),
                                                     &SourceQuery::onSource, &query));
  }
  return query.found ? AudioFormat::speech() : AudioFormat{AudioFormat::speech().sampleRate, 0};
}

void PulseAudioEngine::installTap(std::size_t bufferSize, AudioFormat format, TapBlock block) {
  std::lock_guard lock(impl_->tapMutex);
  if (impl_->tap) throw std::logic_error("a tap is already installed on the input");
  impl_->bufferSize = bufferSize == 0 ? 1024 : bufferSize;
  impl_->tapFormat = format.channels == 0 ? AudioFormat::speech() : format;
  impl_->tap = std::move(block);
}

void PulseAudioEngine::removeTap() {
  std::lock_guard lock(impl_->tapMutex);
  impl_->tap = nullptr;
}

void PulseAudioEngine::prepare() {}

void PulseAudioEngine::start() {
  if (impl_->stream) return;
  auto connection = std::make_unique<Connection>();
  if (std::string failure = connection->open(); !failure.empty()) throw AudioEngineError(failure);
  impl_->connection = std::move(connection);
  Connection& c = *impl_->connection;
  std::string failure;
  {
    Connection::Lock lock(c);
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(impl_->tapFormat.sampleRate),
                        static_cast<uint8_t>(impl_->tapFormat.channels)};
    impl_->stream = pa_stream_new(c.context(), "Dictation", &spec, nullptr);
    if (!impl_->stream) {
      failure = pa_strerror(pa_context_errno(c.context()));
    } else {
      pa_stream_set_state_callback(impl_->stream, &Impl::onStreamState, impl_.get());
      pa_stream_set_read_callback(impl_->stream, &Impl::onRead, impl_.get());
      pa_buffer_attr attr;
      std::memset(&attr, 0xff, sizeof attr);  // every field: the server's choice
      attr.fragsize = static_cast<uint32_t>(impl_->bufferSize * spec.channels * sizeof(float));
      if (pa_stream_connect_record(impl_->stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        failure = pa_strerror(pa_context_errno(c.context()));
      } else {
        for (;;) {
          const pa_stream_state_t state = pa_stream_get_state(impl_->stream);
          if (state == PA_STREAM_READY) break;
          if (!PA_STREAM_IS_GOOD(state)) {
            failure = pa_strerror(pa_context_errno(c.context()));
            break;
          }
          c.wait();
        }
      }
    }
  }
  if (!failure.empty()) {
    impl_->close();
    throw AudioEngineError(failure);
  }
}

void PulseAudioEngine::stop() {
  impl_->close();
}

bool PulseAudioEngine::isRunning() const {
  return impl_->stream != nullptr;
}

}  // namespace nb
