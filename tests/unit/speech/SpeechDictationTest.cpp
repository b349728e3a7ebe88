// Dictation's start, stop and recognition rules on a scripted microphone and recognizer, with
// the stored permissions on a temporary suite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Nimbaro/assistant/SpeechDictation.hpp"
#include "SpeechFakes.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"

namespace nb::test {
namespace {

using Kind = SpeechPermissions::Kind;

// Each test gets a fresh fixture: a manual executor whose posted work runs only when a test drains
// it, a defaults suite with a counter-numbered name so stored permission answers never carry over,
// and a shared engine script and recognizer that the test inspects after the dictation has acted
// on them.
class SpeechDictationTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  std::shared_ptr<DefaultsSuite> suite =
      DefaultsSuite::open("nb.test.speech." + std::to_string(++counter));
  SpeechPermissions permissions{suite};
  // The engine script is shared with every FakeAudioEngine that make() builds, so the test scripts
  // the microphone and reads back calls, tap and running through this pointer.
  std::shared_ptr<FakeAudioEngine::Script> engine = std::make_shared<FakeAudioEngine::Script>();
  std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
  std::unique_ptr<SpeechDictation> dictation;

  // The questions put to the user, in order, and the answers the prompt gives.
  std::vector<Kind> asked;
  // These flags are read when a question is asked, not when the prompt is set, so a test can flip
  // them between starts.
  bool allowSpeech = true;
  bool allowMicrophone = true;

  void SetUp() override {
    // Answers are posted rather than given inline, so a start that asks anything only finishes
    // once the executor is drained.
    permissions.setPrompt([this](Kind kind, std::function<void(bool)> answer) {
      asked.push_back(kind);
      const bool allow = kind == Kind::speechRecognition ? allowSpeech : allowMicrophone;
      // Answered on a later turn, as a dialog would be.
      executor.post([answer, allow] { answer(allow); });
    });
    // The dictation is built after the prompt is set, through make(), so a test can rebuild it
    // after a reset with the same recognizer, engine script and permissions.
    dictation = make(recognizer);
  }

  // Each dictation gets a new FakeAudioEngine around the one shared script, so a rebuilt dictation
  // sees the microphone state the test already arranged.
  std::unique_ptr<SpeechDictation> make(std::shared_ptr<SpeechRecognizer> r) {
    return std::make_unique<SpeechDictation>(
        std::move(r), std::make_unique<FakeAudioEngine>(engine), permissions);
  }

  // spawn launches the start, and runUntilIdle then runs posted work (prompt answers, engine
  // openings) until none is left. Afterwards the start has either finished or is parked on a held
  // opening or an unanswered prompt.
  void startAndSettle(SpeechDictation& d) {
    spawn(d.start());
    executor.runUntilIdle();
  }
  // This dereferences the latest task without checking, so callers use it only after a start is
  // known to have made one.
  FakeRecognizer::Task& task() { return *recognizer->tasks.back(); }

  // The counter is static, so it keeps counting across all fixtures and the case loop's own
  // suites, and no two suites share a name.
  static inline int counter = 0;
};

TEST_F(SpeechDictationTest, FirstStartAsksBothQuestionsInOrderAndRecords) {
  // The error is set beforehand to prove that a successful start clears it.
  dictation->error = std::optional<std::string>("old failure");
  startAndSettle(*dictation);
  EXPECT_EQ(asked, (std::vector<Kind>{Kind::speechRecognition, Kind::microphone}));
  EXPECT_TRUE(dictation->isRecording.get());
  EXPECT_EQ(dictation->error.get(), std::nullopt) << "a successful start clears the error";
  // The tap takes 1024 frames in the input's own 48 kHz stereo format, because the script's input
  // format is usable.
  EXPECT_EQ(engine->tapFrames, 1024u);
  EXPECT_EQ(engine->tapFormat, (AudioFormat{48000, 2})) << "the input's own format";
  ASSERT_EQ(recognizer->tasks.size(), 1u);
  EXPECT_TRUE(task().request->shouldReportPartialResults);
  EXPECT_TRUE(task().request->requiresOnDeviceRecognition);

  // The answers are kept: a second recording asks nothing.
  dictation->stop();
  asked.clear();
  startAndSettle(*dictation);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(dictation->isRecording.get());
}

// Each case opens its own suite and permissions so answers stored by the fixture or by earlier
// cases cannot leak in. "nobody to ask" sets no prompt: the start fails with the speech text but
// permissionDenied stays false, since nobody refused.
TEST_F(SpeechDictationTest, StartFailuresGiveTheirTexts) {
  struct Case {
    const char* name;
    bool recognizer, available, allowSpeech, allowMicrophone, prompt;
    const char* text;
    bool permissionDenied;
    std::vector<Kind> asked;
  };
  const Case cases[] = {
      {"no recognizer", false, true, true, true, true, SpeechDictation::unavailableText, false, {}},
      {"recognizer unavailable",
       true,
       false,
       true,
       true,
       true,
       SpeechDictation::unavailableText,
       false,
       {}},
      {"speech refused",
       true,
       true,
       false,
       true,
       true,
       SpeechDictation::speechPermissionText,
       true,
       {Kind::speechRecognition}},
      {"microphone refused",
       true,
       true,
       true,
       false,
       true,
       SpeechDictation::microphonePermissionText,
       true,
       {Kind::speechRecognition, Kind::microphone}},
      {"nobody to ask",
       true,
       true,
       true,
       true,
       false,
       SpeechDictation::speechPermissionText,
       false,
       {}},
  };
  for (const Case& c : cases) {
    auto s = DefaultsSuite::open("nb.test.speech.case." + std::to_string(++counter));
    SpeechPermissions p(s);
    asked.clear();
    if (c.prompt) {
      // This prompt captures the case by value and answers at once, unlike the fixture's posted
      // answer, so the order of questions is recorded even in a single pass.
      p.setPrompt([&, c](Kind kind, std::function<void(bool)> answer) {
        asked.push_back(kind);
        answer(kind == Kind::speechRecognition ? c.allowSpeech : c.allowMicrophone);
      });
    }
    auto r = std::make_shared<FakeRecognizer>();
    r->available = c.available;
    // A null recognizer is passed for the first case, but r is still created so the tasks check
    // below holds for every row.
    SpeechDictation d(c.recognizer ? r : nullptr, std::make_unique<FakeAudioEngine>(engine), p);
    startAndSettle(d);
    EXPECT_EQ(d.error.get(), std::optional<std::string>(c.text)) << c.name;
    EXPECT_EQ(d.permissionDenied.get(), c.permissionDenied) << c.name;
    EXPECT_FALSE(d.isRecording.get()) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    // No failure path gets as far as creating a recognition task.
    EXPECT_TRUE(r->tasks.empty()) << c.name;
  }
}

TEST_F(SpeechDictationTest, TheTextsSayWhereTheAnswerIsChangedHere) {
  EXPECT_EQ(std::string(SpeechDictation::speechPermissionText),
            "Speech recognition permission required. Start dictation again and choose Allow "
            "when Nimbaro asks.");
  EXPECT_EQ(std::string(SpeechDictation::microphonePermissionText),
            "Microphone access required. Start dictation again and choose Allow when Nimbaro "
            "asks.");
  // A refusal is asked again at the next start.
  allowSpeech = false;
  startAndSettle(*dictation);
  EXPECT_TRUE(dictation->permissionDenied.get());
  allowSpeech = true;
  asked.clear();
  startAndSettle(*dictation);
  EXPECT_EQ(asked, (std::vector<Kind>{Kind::speechRecognition, Kind::microphone}));
  EXPECT_TRUE(dictation->isRecording.get());
}

TEST_F(SpeechDictationTest, AFailedEngineStartTearsDownAndALaterStartWorks) {
  // A channel count of 0 makes the input format unusable, so the tap falls back to
  // AudioFormat::speech().
  engine->input = AudioFormat{16000, 0};  // no usable input device
  // The fake passes this text to open() on the next turn; the dictation prefixes it with "Couldn't
  // start the microphone: ".
  engine->startFailure = "Connection refused";
  startAndSettle(*dictation);
  EXPECT_EQ(dictation->error.get(),
            std::optional<std::string>("Couldn't start the microphone: Connection refused"));
  EXPECT_FALSE(dictation->isRecording.get());
  EXPECT_EQ(engine->tapFormat, AudioFormat::speech()) << "the 16 kHz mono fallback";
  // The tap must be gone here, because the fake's installTap throws if one remains and the second
  // start would then fail.
  EXPECT_FALSE(engine->tap) << "the tap was removed";
  EXPECT_TRUE(recognizer->tasks.empty());

  // Clearing the scripted failure is enough for the next start, because running stayed false after
  // the failed opening.
  engine->startFailure.reset();
  startAndSettle(*dictation);
  EXPECT_TRUE(dictation->isRecording.get());
  EXPECT_EQ(dictation->error.get(), std::nullopt);
}

// The microphone opens off the main thread: the start goes on once it is open, and a stop
// (the panel going away, the send button) while it opens ends that start without recording.
TEST_F(SpeechDictationTest, RecordingBeginsOnceTheMicrophoneIsOpen) {
  // With holdOpening set, the opening waits in engine->opening until open() is called.
  engine->holdOpening = true;
  startAndSettle(*dictation);
  EXPECT_FALSE(dictation->isRecording.get());
  EXPECT_EQ(dictation->error.get(), std::nullopt);
  EXPECT_TRUE(engine->tap) << "the tap is on before the input opens";
  EXPECT_TRUE(recognizer->tasks.empty()) << "no recognition before the microphone is open";

  // A second start while the first waits takes over; the one opening serves both.
  startAndSettle(*dictation);
  // A single open() answers every waiting handler, yet only one recognition task must result.
  engine->open();
  executor.runUntilIdle();
  EXPECT_TRUE(dictation->isRecording.get());
  EXPECT_EQ(dictation->error.get(), std::nullopt);
  EXPECT_EQ(recognizer->tasks.size(), 1u);
}

TEST_F(SpeechDictationTest, AStopWhileTheMicrophoneOpensEndsThatStart) {
  engine->holdOpening = true;
  startAndSettle(*dictation);
  ASSERT_EQ(engine->opening.size(), 1u);
  dictation->stop();
  // The call list shows the engine was stopped while still opening and the tap then removed, with
  // no second start.
  EXPECT_EQ(engine->calls,
            (std::vector<std::string>{"installTap", "prepare", "start", "stop", "removeTap"}))
      << "the opening is ended";
  EXPECT_FALSE(engine->tap);
  // The fake's stop posts "stopped" to the waiting handler; draining delivers it, and the
  // dictation must not report it as an error.
  executor.runUntilIdle();
  EXPECT_FALSE(dictation->isRecording.get());
  EXPECT_EQ(dictation->error.get(), std::nullopt) << "a stop is no failure";
  EXPECT_TRUE(recognizer->tasks.empty());

  // The next start records as usual.
  engine->holdOpening = false;
  startAndSettle(*dictation);
  EXPECT_TRUE(dictation->isRecording.get());
  EXPECT_EQ(recognizer->tasks.size(), 1u);
}

TEST_F(SpeechDictationTest, ResultsReplaceTheTranscriptAndTheFinalOneEndsRecording) {
  // A transcript left from an earlier dictation is kept until the first result arrives, not
  // cleared by start.
  dictation->transcript = "last time";
  startAndSettle(*dictation);
  EXPECT_EQ(dictation->transcript.get(), "last time") << "kept until the first result";

  // The tap hands audio to the current request.
  AudioBuffer buffer{AudioFormat::speech(), 1024, {std::vector<float>(1024, 0.25f)}};
  engine->tap(buffer);
  std::vector<float> taken;
  // takeAudio hands back what the tap appended to the current request: all 1024 samples.
  ASSERT_TRUE(task().request->takeAudio(taken));
  EXPECT_EQ(taken.size(), 1024u);

  task().partial("what is");
  executor.runUntilIdle();
  EXPECT_EQ(dictation->transcript.get(), "what is");
  task().partial("what is apple");
  executor.runUntilIdle();
  EXPECT_EQ(dictation->transcript.get(), "what is apple");
  EXPECT_TRUE(dictation->isRecording.get());

  // A final result both sets the transcript and ends recording: the engine stops and the tap is
  // removed.
  task().final("what is apple trading at");
  executor.runUntilIdle();
  EXPECT_EQ(dictation->transcript.get(), "what is apple trading at");
  EXPECT_FALSE(dictation->isRecording.get());
  EXPECT_FALSE(engine->running);
  EXPECT_FALSE(engine->tap);
}

TEST_F(SpeechDictationTest, AfterStopTheFinalResultStillArrives) {
  startAndSettle(*dictation);
  // The task is held by reference so the final result below goes to the same recognition.
  auto& t = task();
  dictation->stop();
  EXPECT_FALSE(dictation->isRecording.get());
  EXPECT_FALSE(engine->running);
  EXPECT_FALSE(engine->tap);
  std::vector<float> rest;
  // takeAudio returns false because the request was told the audio ended and holds nothing more.
  EXPECT_FALSE(t.request->takeAudio(rest)) << "the request was told the audio ended";

  t.final("buy more");
  executor.runUntilIdle();
  EXPECT_EQ(dictation->transcript.get(), "buy more");
}

TEST_F(SpeechDictationTest, ARecognitionErrorSetsTheTextOnlyWhileRecording) {
  startAndSettle(*dictation);
  task().fail();
  executor.runUntilIdle();
  EXPECT_EQ(dictation->error.get(),
            std::optional<std::string>(SpeechDictation::recognitionStoppedText));
  EXPECT_FALSE(dictation->isRecording.get());
  EXPECT_FALSE(engine->tap);

  // The error is cleared by hand so the later check is about the failure after stop only.
  dictation->error = std::nullopt;
  startAndSettle(*dictation);
  // Stopping before the failure means the failure only tears down and sets no error.
  dictation->stop();
  task().fail();
  executor.runUntilIdle();
  EXPECT_EQ(dictation->error.get(), std::nullopt) << "after stop an error only tears down";
}

TEST_F(SpeechDictationTest, ToggleStartsAndStopsAndRepeatedCallsChangeNothing) {
  // stop() while idle makes no engine call at all.
  dictation->stop();  // not recording: nothing
  EXPECT_TRUE(engine->calls.empty());

  dictation->toggle();
  executor.runUntilIdle();
  EXPECT_TRUE(dictation->isRecording.get());
  // The calls are copied so the next check can show a start while recording added none.
  const auto calls = engine->calls;
  startAndSettle(*dictation);  // while recording: nothing
  EXPECT_EQ(engine->calls, calls);
  EXPECT_EQ(recognizer->tasks.size(), 1u);

  dictation->toggle();
  // No drain is needed: stopping takes effect at once, unlike starting.
  EXPECT_FALSE(dictation->isRecording.get()) << "toggling while recording stops at once";
}

TEST_F(SpeechDictationTest, AReplacedRecognitionIsIgnored) {
  startAndSettle(*dictation);
  auto first = recognizer->tasks.back();
  dictation->stop();
  startAndSettle(*dictation);
  // Task::cancel sets the flag, so this shows the second start cancelled the first recognition.
  EXPECT_TRUE(first->cancelled) << "the new set-up cancels the old recognition";
  // The old task's handler is still callable; its results must be ignored because a newer
  // recognition replaced it.
  first->final("stale words");
  first->fail();
  executor.runUntilIdle();
  EXPECT_TRUE(dictation->isRecording.get());
  EXPECT_EQ(dictation->error.get(), std::nullopt);
  EXPECT_NE(dictation->transcript.get(), "stale words");
}

// A start that waits for an answer (a permission, the microphone) finds the object gone when
// the answer comes, and leaves it alone.
TEST_F(SpeechDictationTest, AStartOutlivedByItsObjectDoesNothingMore) {
  std::function<void(bool)> answer;
  // This prompt keeps the answer without calling it, so the start stays parked at the
  // speech-recognition question.
  permissions.setPrompt([&](Kind, std::function<void(bool)> a) { answer = std::move(a); });
  spawn(dictation->start());
  executor.runUntilIdle();
  ASSERT_TRUE(answer) << "the speech-recognition question is open";
  dictation.reset();
  // Answering after the reset must not reach the destroyed dictation; the test passes if nothing
  // fails or records.
  answer(true);
  executor.runUntilIdle();

  // The second half parks the start at the microphone opening instead of at a question.
  dictation = make(recognizer);
  permissions.setPrompt([](Kind, std::function<void(bool)> a) { a(true); });
  engine->holdOpening = true;
  startAndSettle(*dictation);
  ASSERT_EQ(engine->opening.size(), 1u) << "the microphone is opening";
  dictation.reset();
  engine->open();
  executor.runUntilIdle();
  EXPECT_TRUE(recognizer->tasks.empty());
}

TEST_F(SpeechDictationTest, TheTapAppendsNothingOnceTheObjectIsGone) {
  startAndSettle(*dictation);
  // The tap and request are copied before the reset so they outlive the dictation.
  auto tap = engine->tap;
  auto request = task().request;
  dictation.reset();
  AudioBuffer buffer{AudioFormat::speech(), 1024, {std::vector<float>(1024, 0.1f)}};
  // The tap may already have been removed when the dictation was destroyed, so it is called only
  // if one remains.
  if (tap) tap(buffer);
  std::vector<float> taken;
  // Nothing reaches the request once its dictation is gone.
  EXPECT_FALSE(request->takeAudio(taken));
}

}  // namespace
}  // namespace nb::test
