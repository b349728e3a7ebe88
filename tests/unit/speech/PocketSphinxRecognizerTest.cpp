// The offline recognizer on speech that the test makes with espeak-ng and resamples to
// 16 kHz mono with sox.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/speech/PocketSphinxModel.hpp"
#include "platform/speech/PocketSphinxRecognizer.hpp"
#include "support/TempDir.hpp"

namespace nb::test {
namespace {

// `sentence` spoken, as 16 kHz mono samples with 0.3 s of silence before it and `after`
// seconds after it.
std::vector<float> spoken(const std::string& sentence, double after = 0.6) {
  TempDir dir("nb-speech");
  const std::string wav = (dir.path() / "spoken.wav").string();
  const std::string raw = (dir.path() / "spoken.raw").string();
  // Paths and the sentence are wrapped in single quotes for the shell. espeak-ng speaks at 140
  // words per minute into a WAV file. sox converts it to raw signed 16-bit mono at 16 kHz and pads
  // 0.3 s of silence before and `after` seconds after.
  const std::string say = "espeak-ng -v en-us -s 140 -w '" + wav + "' '" + sentence + "'";
  const std::string resample = "sox '" + wav + "' -r 16000 -c 1 -b 16 -e signed-integer -t raw '" +
                               raw + "' pad 0.3 " + std::to_string(after);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
  // failing tool leaves the sample list short or empty instead.
  EXPECT_EQ(std::system(say.c_str()), 0);
  EXPECT_EQ(std::system(resample.c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> samples;
  std::int16_t s;
  while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(float(s) / 32768.0f);
  return samples;
}

// Collects one task's callbacks; waits for its end with a deadline.
struct Results {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> partials;
  std::optional<std::string> final, error;

  // A final result sets `final`, a non-final result is added to `partials`, and a call with no
  // result records the error. Every call notifies waiters while holding the lock.
  SpeechRecognizer::ResultHandler handler() {
    return [this](const std::optional<SpeechRecognitionResult>& r,
                  const std::optional<std::string>& e) {
      std::lock_guard lock(mutex);
      if (r && r->isFinal)
        final = r->formattedString;
      else if (r)
        partials.push_back(r->formattedString);
      else
        error = e;
      changed.notify_all();
    };
  }
  bool waitForEnd(std::chrono::seconds limit = std::chrono::seconds(90)) {
    std::unique_lock lock(mutex);
    // Returns false if the limit passes before a final result or an error arrives. The default
    // limit is 90 s.
    return changed.wait_for(lock, limit, [this] { return final || error; });
  }
};

void feed(AudioBufferRecognitionRequest& request, const std::vector<float>& samples) {
  for (std::size_t at = 0; at < samples.size(); at += 1024) {
    // The samples go in as chunks of at most 1024. For example, 2500 samples are fed as 1024, 1024
    // and 452.
    const std::size_t n = std::min<std::size_t>(1024, samples.size() - at);
    // Each buffer has one channel vector in the speech format, with n frames.
    AudioBuffer buffer{AudioFormat::speech(),
                       n,
                       {std::vector<float>(samples.begin() + at, samples.begin() + at + n)}};
    request.append(buffer);
  }
}

TEST(PocketSphinxRecognizer, HearsTheKeyWordsOfASpokenSentence) {
  PocketSphinxRecognizer recognizer;
  ASSERT_TRUE(recognizer.isAvailable());
  EXPECT_TRUE(recognizer.supportsOnDeviceRecognition());
  auto request = std::make_shared<AudioBufferRecognitionRequest>();
  Results results;
  auto task = recognizer.recognitionTask(request, results.handler());
  feed(*request, spoken("the weather report for the stock market"));
  // Tells the task no more audio is coming, so it can finish with a final result.
  request->endAudio();
  ASSERT_TRUE(results.waitForEnd());
  ASSERT_TRUE(results.final) << results.error.value_or("");
  for (const char* word : {"weather", "report", "stock", "market"}) {
    EXPECT_NE(results.final->find(word), std::string::npos) << word << " in " << *results.final;
  }
  // Partial results must have arrived before the final one.
  EXPECT_FALSE(results.partials.empty()) << "partial results while the audio arrives";
}

// The words of `samples`, recognized by a task of `recognizer` that is never told the audio
// ended: none when the task did not end by itself.
std::optional<std::string> heardUntilSilence(PocketSphinxRecognizer& recognizer,
                                             const std::vector<float>& samples) {
  auto request = std::make_shared<AudioBufferRecognitionRequest>();
  Results results;
  auto task = recognizer.recognitionTask(request, results.handler());
  feed(*request, samples);
  // endAudio is never called, so the task must end through the trailing silence within 60 s.
  EXPECT_TRUE(results.waitForEnd(std::chrono::seconds(60))) << "no end without the end of audio";
  EXPECT_EQ(results.error, std::nullopt);
  // Reads `final` under the mutex that the handler writes under.
  std::lock_guard lock(results.mutex);
  return results.final;
}

void expectWords(const std::optional<std::string>& heard) {
  ASSERT_TRUE(heard);
  for (const char* word : {"weather", "report", "stock", "market"}) {
    EXPECT_NE(heard->find(word), std::string::npos) << word << " in " << *heard;
  }
}

TEST(PocketSphinxRecognizer, TheSpeakerFallingSilentEndsTheRecognition) {
  PocketSphinxRecognizer recognizer;
  expectWords(
      heardUntilSilence(recognizer, spoken("the weather report for the stock market", 2.0)));
}

// Loading takes seconds: a second recognition, even of another recognizer, reuses the loaded
// model, and hears the same audio just as the first did.
TEST(PocketSphinxRecognizer, TheModelIsLoadedOncePerProcess) {
  // Both recognitions hear the same samples, made once, so their transcripts can be compared.
  const std::vector<float> samples = spoken("the weather report for the stock market", 2.0);
  PocketSphinxRecognizer first;
  const std::optional<std::string> once = heardUntilSilence(first, samples);
  const std::size_t loads = PocketSphinxModel::loads();
  EXPECT_GE(loads, 1u);
  PocketSphinxRecognizer second;
  const std::optional<std::string> again = heardUntilSilence(second, samples);
  // The load count must not change between the two recognitions.
  EXPECT_EQ(PocketSphinxModel::loads(), loads) << "the second recognition loaded the model again";
  expectWords(once);
  // Equal transcripts show that the second recognition carried no state over from the first.
  EXPECT_EQ(again, once) << "each recognition starts as with a freshly loaded model";
}

TEST(PocketSphinxRecognizer, SilenceEndsInAnError) {
  PocketSphinxRecognizer recognizer;
  auto request = std::make_shared<AudioBufferRecognitionRequest>();
  Results results;
  auto task = recognizer.recognitionTask(request, results.handler());
  // 16000 zero samples is one second of silence at 16 kHz.
  feed(*request, std::vector<float>(16000, 0.0f));
  request->endAudio();
  ASSERT_TRUE(results.waitForEnd());
  EXPECT_EQ(results.final, std::nullopt);
  EXPECT_EQ(results.error, std::optional<std::string>("No speech detected"));
}

TEST(PocketSphinxRecognizer, WithoutTheModelItIsUnavailable) {
  TempDir empty("nb-nomodel");
  // A model folder with nothing in it makes the recognizer unavailable.
  EXPECT_FALSE(PocketSphinxRecognizer(empty.path().string()).isAvailable());
  // make gives no recognizer for de-DE and gives one for en-US.
  EXPECT_EQ(SpeechRecognizer::make("de-DE"), nullptr);
  ASSERT_NE(SpeechRecognizer::make("en-US"), nullptr);
}

TEST(AudioBufferRecognitionRequest, MixesDownAndResamplesOtherFormats) {
  AudioBufferRecognitionRequest request;
  // This buffer has 32 kHz stereo with 4 frames: left all 1, right all 0. Averaging gives 0.5 per
  // frame, and halving the rate leaves 2 samples.
  AudioBuffer stereo{{32000, 2}, 4, {{1, 1, 1, 1}, {0, 0, 0, 0}}};
  request.append(stereo);
  std::vector<float> taken;
  ASSERT_TRUE(request.takeAudio(taken));
  EXPECT_EQ(taken, (std::vector<float>{0.5f, 0.5f})) << "half the rate, channels averaged";
  request.endAudio();
  // Audio appended after endAudio is dropped, so takeAudio then reports nothing.
  request.append(stereo);  // after the end: dropped
  EXPECT_FALSE(request.takeAudio(taken));
}

}  // namespace
}  // namespace nb::test
