// Dictation through the real capture path: a private PulseAudio daemon whose default source
// is a pipe the test speaks into, the PulseAudio engine and the offline recognizer.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Nimbaro/assistant/SpeechDictation.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/speech/PulseAudioEngine.hpp"
#include "support/TempDir.hpp"

extern char** environ;

namespace nb::test {
namespace {

bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::yield();
  }
  return true;
}

// 16-bit samples of `sentence` at 16 kHz mono, made with espeak-ng and sox, with `after`
// seconds of silence after it.
std::vector<char> spokenPCM(const TempDir& dir, const std::string& sentence, double after) {
  const std::string wav = (dir.path() / "spoken.wav").string();
  const std::string raw = (dir.path() / "spoken.raw").string();
  EXPECT_EQ(std::system(("espeak-ng -v en-us -s 140 -w '" + wav + "' '" + sentence + "'").c_str()),
            0);
  EXPECT_EQ(std::system(("sox '" + wav + "' -r 16000 -c 1 -b 16 -e signed-integer -t raw '" + raw +
                         "' pad 0.3 " + std::to_string(after))
                            .c_str()),
            0);
  std::ifstream in(raw, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The real engine, counting the frames its tap hands on, so the test's speaker can keep pace
// with the listener instead of overrunning the server's buffer.
class CountingEngine final : public AudioEngine {
 public:
  struct Count {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t frames = 0;
    bool ended = false;  // the listener is gone: nobody will take more

    // False when the listener neither caught up nor ended in time.
    bool waitFor(std::size_t atLeast) {
      std::unique_lock lock(mutex);
      return changed.wait_for(lock, std::chrono::seconds(30),
                              [&] { return frames >= atLeast || ended; });
    }
    void end() {
      {
        std::lock_guard lock(mutex);
        ended = true;
      }
      changed.notify_all();
    }
  };

  explicit CountingEngine(std::shared_ptr<Count> count) : count_(std::move(count)) {}

  AudioFormat inputFormat() override { return inner_.inputFormat(); }
  void installTap(std::size_t frames, AudioFormat format, TapBlock block) override {
    inner_.installTap(frames, format, [count = count_, block](const AudioBuffer& buffer) {
      block(buffer);
      {
        std::lock_guard lock(count->mutex);
        count->frames += buffer.frames;
      }
      count->changed.notify_all();
    });
  }
  void removeTap() override { inner_.removeTap(); }
  void prepare() override { inner_.prepare(); }
  void start(StartHandler done) override { inner_.start(std::move(done)); }
  void stop() override { inner_.stop(); }
  bool isRunning() const override { return inner_.isRunning(); }

 private:
  PulseAudioEngine inner_;
  std::shared_ptr<Count> count_;
};

class DictationCaptureTest : public ::testing::Test {
 protected:
  TempDir dir{"nb-pulse"};
  MainExecutor executor;
  ScopedMainExecutor installed{executor};
  std::shared_ptr<DefaultsSuite> suite =
      DefaultsSuite::open("nb.test.capture." + std::to_string(::getpid()));
  SpeechPermissions permissions{suite};
  pid_t daemon = 0;

  std::string socket() const { return (dir.path() / "native").string(); }
  std::string fifo() const { return (dir.path() / "mic.fifo").string(); }

  void SetUp() override {
    permissions.setPrompt(
        [](SpeechPermissions::Kind, std::function<void(bool)> answer) { answer(true); });
  }

  // Starts the daemon: a null sink and a pipe source as the default source.
  void startDaemon() {
    const std::string home = dir.path().string();
    std::vector<std::string> args = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--disable-shm=yes",
        "--log-target=stderr",
        "--log-level=error",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + socket(),
        "-L",
        "module-null-sink sink_name=nbnull",
        "-L",
        "module-pipe-source source_name=nbmic format=s16le rate=16000 channels=1 file=" + fifo(),
        "-L",
        "module-default-device-restore"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("HOME=" + home);
    env.push_back("PULSE_RUNTIME_PATH=" + home);
    env.push_back("XDG_RUNTIME_DIR=" + home);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&daemon, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()), 0);
    setenv("PULSE_SERVER", ("unix:" + socket()).c_str(), 1);
    const std::string pactl = "PULSE_SERVER=unix:" + socket() + " pactl ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::system((pactl + "info >/dev/null 2>&1").c_str()) != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the sound server did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polling, not a fixed wait
    }
    ASSERT_EQ(std::system((pactl + "set-default-source nbmic").c_str()), 0);
  }

  void TearDown() override {
    if (daemon > 0) {
      kill(daemon, SIGTERM);
      waitpid(daemon, nullptr, 0);
    }
  }
};

// Speech and then silence into the pipe: the recognizer hears the speaker fall silent, and
// its final result ends the recording by itself, with the words in the transcript.
TEST_F(DictationCaptureTest, TheRecordingEndsByItselfWhenTheSpeakerFallsSilent) {
  startDaemon();
  auto count = std::make_shared<CountingEngine::Count>();
  SpeechDictation dictation(SpeechRecognizer::make("en-US"),
                            std::make_unique<CountingEngine>(count), permissions);
  std::vector<std::string> transcripts;
  Subscription watched =
      dictation.transcript.onChange([&](const std::string& t) { transcripts.push_back(t); });
  spawn(dictation.start());
  ASSERT_TRUE(runUntil([&] { return dictation.isRecording.get() || dictation.error.get(); },
                       std::chrono::seconds(30)));
  ASSERT_EQ(dictation.error.get(), std::nullopt);
  ASSERT_TRUE(dictation.isRecording.get());

  // Spoken into the pipe a block at a time, never more than a few blocks ahead of the tap,
  // with two seconds of silence after the words.
  const std::vector<char> pcm = spokenPCM(dir, "the weather report for the stock market", 2.0);
  constexpr std::size_t kBlockBytes = 1024 * sizeof(std::int16_t);
  std::atomic<bool> kept{true};
  std::thread speaker([&] {
    const int fd = ::open(fifo().c_str(), O_WRONLY);
    if (fd < 0) {
      kept = false;
      return;
    }
    for (std::size_t at = 0; at < pcm.size() && kept;) {
      const std::size_t chunk = std::min(kBlockBytes, pcm.size() - at);
      const ssize_t n = ::write(fd, pcm.data() + at, chunk);
      if (n <= 0) break;
      at += std::size_t(n);
      const std::size_t written = at / sizeof(std::int16_t);
      if (written > 4 * 1024 && !count->waitFor(written - 4 * 1024)) kept = false;
    }
    ::close(fd);
  });
  const bool ended =
      runUntil([&] { return !dictation.isRecording.get(); }, std::chrono::seconds(90));
  count->end();
  speaker.join();
  ASSERT_TRUE(kept) << "the tap did not keep up with the spoken audio";
  ASSERT_TRUE(ended) << "still recording; transcript: " << dictation.transcript.get();
  EXPECT_EQ(dictation.error.get(), std::nullopt);
  const std::string& t = dictation.transcript.get();
  for (const char* word : {"weather", "report", "stock", "market"}) {
    EXPECT_NE(t.find(word), std::string::npos) << word << " in " << t;
  }
  EXPECT_GE(transcripts.size(), 2u) << "partial results came before the final one";
}

TEST_F(DictationCaptureTest, WithoutASoundServerTheMicrophoneDoesNotStart) {
  setenv("PULSE_SERVER", ("unix:" + socket()).c_str(), 1);  // nothing listens there
  SpeechDictation dictation(SpeechRecognizer::make("en-US"), std::make_unique<PulseAudioEngine>(),
                            permissions);
  spawn(dictation.start());
  ASSERT_TRUE(
      runUntil([&] { return dictation.error.get().has_value(); }, std::chrono::seconds(30)));
  EXPECT_EQ(dictation.error.get(),
            std::optional<std::string>("Couldn't start the microphone: Connection refused"));
  EXPECT_FALSE(dictation.isRecording.get());
}

// A server that takes the connection and reads the client's first request but never answers:
// the main loop keeps turning while the connection waits, and the failure arrives when the
// server hangs up.
TEST_F(DictationCaptureTest, AServerThatDoesNotAnswerDoesNotHoldUpTheMainThread) {
  const std::string path = (dir.path() / "silent").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

  SpeechDictation dictation(SpeechRecognizer::make("en-US"), std::make_unique<PulseAudioEngine>(),
                            permissions);
  spawn(dictation.start());
  // Everything below happens on the main thread, between turns of its loop: a start that
  // waited for the server would keep these steps from running until the server gave up.
  int client = -1;
  const auto requestArrived = [&] {
    if (client < 0) client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return false;
    pollfd p{client, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  };
  ASSERT_TRUE(runUntil(requestArrived, std::chrono::seconds(30)));
  int turns = 0;
  ASSERT_TRUE(runUntil([&] { return ++turns > 100; }, std::chrono::seconds(30)));
  EXPECT_EQ(dictation.error.get(), std::nullopt) << "the start came back before its failure";
  EXPECT_FALSE(dictation.isRecording.get());

  ::close(client);
  ::close(listener);
  ASSERT_TRUE(
      runUntil([&] { return dictation.error.get().has_value(); }, std::chrono::seconds(60)));
  EXPECT_EQ(dictation.error.get(),
            std::optional<std::string>("Couldn't start the microphone: Connection terminated"));
  EXPECT_FALSE(dictation.isRecording.get());
}

}  // namespace
}  // namespace nb::test
