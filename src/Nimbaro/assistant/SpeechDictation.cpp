/*
 * Runs one dictation session from toggle() to the recognizer's results. start() asks for speech
 * and microphone permission. startRecognition() then builds a fresh request, installs the audio
 * tap that feeds it and opens the microphone without blocking; the recognizer's callbacks then
 * reach handleRecognition() through the main executor. Two guards keep stale work out. `life_`,
 * held weakly by each waiting step and callback, ends them once the object is gone. `generation_`,
 * raised by each set-up and by a stop during opening, makes an earlier set-up's outcomes be
 * ignored. The request is shared with the capture thread through `current_` under its mutex, and
 * teardown() returns all of this to idle.
 */
#include "Nimbaro/assistant/SpeechDictation.hpp"

#include <exception>
#include <functional>

#include "platform/async/Continuation.hpp"
#include "platform/async/Executor.hpp"

namespace nb {

namespace {

// Frames per buffer asked of installTap().
constexpr std::size_t kTapFrames = 1024;

}  // namespace

SpeechDictation::SpeechDictation()
    : SpeechDictation(SpeechRecognizer::make("en-US"), AudioEngine::system(),
                      SpeechPermissions::current()) {}

SpeechDictation::SpeechDictation(std::shared_ptr<SpeechRecognizer> recognizer,
                                 std::unique_ptr<AudioEngine> audioEngine,
                                 SpeechPermissions& permissions)
    : recognizer_(std::move(recognizer)),
      audioEngine_(std::move(audioEngine)),
      permissions_(permissions) {}

// Resetting `life_` first expires every weak copy, so a start still awaiting an answer and a
// recognition callback still queued on the executor return without touching this object.
SpeechDictation::~SpeechDictation() {
  life_.reset();
  if (audioEngine_->isRunning()) audioEngine_->stop();
  audioEngine_->removeTap();
  if (auto r = request()) r->endAudio();
  if (task_) task_->cancel();
  task_.reset();
}

void SpeechDictation::toggle() {
  if (isRecording.get()) {
    stop();
    return;
  }
  // start() runs detached, so toggle() returns before any permission prompt is answered.
  spawn(start());
}

Task<void> SpeechDictation::start() {
  if (isRecording.get()) co_return;
  if (!recognizer_ || !recognizer_->isAvailable()) {
    error = std::optional<std::string>(unavailableText);
    co_return;
  }
  // The object may go while the start waits for an answer; the start then ends.
  const std::weak_ptr<SpeechDictation*> life = life_;
  const SpeechPermissions::RecognizerStatus status = co_await requestSpeechAuth();
  if (life.expired()) co_return;
  if (status != SpeechPermissions::RecognizerStatus::authorized) {
    // Only denied and restricted set permissionDenied; any other status that is not authorized
    // shows the text without it.
    permissionDenied = status == SpeechPermissions::RecognizerStatus::denied ||
                       status == SpeechPermissions::RecognizerStatus::restricted;
    error = std::optional<std::string>(speechPermissionText);
    co_return;
  }
  const bool microphone = co_await requestMicAccess();
  if (life.expired()) co_return;
  if (!microphone) {
    permissionDenied = true;
    error = std::optional<std::string>(microphonePermissionText);
    co_return;
  }
  bool current = false;
  try {
    // startRecognition() throws AudioEngineError when the microphone does not open; the message is
    // appended to the prefix and the set-up is torn down.
    current = co_await startRecognition(*recognizer_);
  } catch (const std::exception& e) {
    if (life.expired()) co_return;
    error = std::optional<std::string>(std::string(microphoneStartPrefix) + e.what());
    teardown();
    co_return;
  }
  // False means a stop or a later start took over, and that one owns the state, so nothing is set
  // here.
  if (!current || life.expired()) co_return;
  isRecording = true;
  error = std::nullopt;
}

void SpeechDictation::stop() {
  if (!isRecording.get()) {
    if (microphoneOpening_) {
      // The start waiting for the microphone ends here; the opening's outcome is ignored.
      ++generation_;
      audioEngine_->stop();
      teardown();
    }
    return;
  }
  if (auto r = request()) r->endAudio();
  audioEngine_->stop();
  audioEngine_->removeTap();
  isRecording = false;
}

Task<SpeechPermissions::RecognizerStatus> SpeechDictation::requestSpeechAuth() {
  using Status = SpeechPermissions::RecognizerStatus;
  SpeechPermissions* permissions = &permissions_;
  // Only the permissions object is captured, not `this`, so the stored callback keeps no reference
  // to the dictation object.
  std::function<void(Continuation<Status>)> ask = [permissions](Continuation<Status> c) {
    permissions->requestRecognizerAuthorization([c](Status status) { c.resume(status); });
  };
  const Status status = co_await withContinuation<Status>(std::move(ask));
  co_return status;
}

Task<bool> SpeechDictation::requestMicAccess() {
  SpeechPermissions* permissions = &permissions_;
  std::function<void(Continuation<bool>)> ask = [permissions](Continuation<bool> c) {
    permissions->requestMicrophoneAccess([c](bool granted) { c.resume(granted); });
  };
  const bool granted = co_await withContinuation<bool>(std::move(ask));
  co_return granted;
}

// Yields nullopt when the engine started, else its failure message.
Task<std::optional<std::string>> SpeechDictation::openMicrophone() {
  AudioEngine* engine = audioEngine_.get();
  std::function<void(Continuation<std::optional<std::string>>)> open =
      [engine](Continuation<std::optional<std::string>> c) {
        engine->start([c](const std::optional<std::string>& failure) { c.resume(failure); });
      };
  const std::optional<std::string> failure =
      co_await withContinuation<std::optional<std::string>>(std::move(open));
  co_return failure;
}

Task<bool> SpeechDictation::startRecognition(SpeechRecognizer& recognizer) {
  const std::weak_ptr<SpeechDictation*> life = life_;
  const std::uint64_t generation = ++generation_;
  // Any earlier request is ended and its task cancelled first; with the current request cleared,
  // buffers the old tap still delivers are dropped.
  if (auto old = request()) old->endAudio();
  if (task_) task_->cancel();
  task_.reset();
  setRequest(nullptr);

  auto request = std::make_shared<AudioBufferRecognitionRequest>();
  request->shouldReportPartialResults = true;
  if (recognizer.supportsOnDeviceRecognition()) request->requiresOnDeviceRecognition = true;
  setRequest(request);

  AudioFormat format = audioEngine_->inputFormat();
  // No channels means there is no usable input device, so the fixed speech format is used instead.
  if (format.channels == 0) format = AudioFormat::speech();  // no usable input device

  audioEngine_->removeTap();
  std::weak_ptr<CurrentRequest> weakCurrent = current_;
  // The tap holds `current_` only weakly, so a buffer that arrives after the object is gone does
  // nothing. The lock covers only copying the pointer; append() runs outside it.
  audioEngine_->installTap(kTapFrames, format, [weakCurrent](const AudioBuffer& buffer) {
    auto current = weakCurrent.lock();
    if (!current) return;
    std::shared_ptr<AudioBufferRecognitionRequest> target;
    {
      std::lock_guard lock(current->mutex);
      target = current->request;
    }
    if (target) target->append(buffer);
  });

  audioEngine_->prepare();
  // Lets stop() recognise a set-up that is still opening the microphone and cancel it.
  microphoneOpening_ = true;
  std::optional<std::string> failure;
  try {
    failure = co_await openMicrophone();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A stop or a newer set-up during opening bumped the generation; this set-up then yields false
  // and leaves the flags to the newer owner.
  if (life.expired() || generation != generation_) co_return false;
  microphoneOpening_ = false;
  if (failure) throw AudioEngineError(*failure);

  std::weak_ptr<SpeechDictation*> weakLife = life_;
  // The recognizer answers on its own thread, possibly after the main loop has ended.
  std::shared_ptr<Executor::Anchor> executor = mainExecutor().anchor();
  task_ = recognizer.recognitionTask(
      request,
      [weakLife, executor, generation](const std::optional<SpeechRecognitionResult>& result,
                                       const std::optional<std::string>& failure) {
        executor->post([weakLife, generation, result, failure] {
          if (auto life = weakLife.lock()) (*life)->handleRecognition(result, failure, generation);
        });
      });
  co_return true;
}

void SpeechDictation::handleRecognition(const std::optional<SpeechRecognitionResult>& result,
                                        const std::optional<std::string>& failure,
                                        std::uint64_t generation) {
  // A recognition that a later start replaced has nothing to say about the new one.
  if (generation != generation_ || !task_) return;
  if (result) {
    transcript = result->formattedString;
    // A final result ends the session and keeps its transcript.
    if (result->isFinal) teardown();
    return;
  }
  if (failure) {
    // The error is shown only while recording, so a failure that follows a user's stop stays
    // silent.
    if (isRecording.get()) error = std::optional<std::string>(recognitionStoppedText);
    teardown();
  }
}

// Returns every piece to idle: the opening flag, engine, tap, request, task and recording flag.
void SpeechDictation::teardown() {
  microphoneOpening_ = false;
  if (audioEngine_->isRunning()) audioEngine_->stop();
  audioEngine_->removeTap();
  setRequest(nullptr);
  task_.reset();
  isRecording = false;
}

std::shared_ptr<AudioBufferRecognitionRequest> SpeechDictation::request() const {
  // The capture thread reads the same pointer, so it is read and replaced only under this mutex.
  std::lock_guard lock(current_->mutex);
  return current_->request;
}

void SpeechDictation::setRequest(std::shared_ptr<AudioBufferRecognitionRequest> request) {
  std::lock_guard lock(current_->mutex);
  current_->request = std::move(request);
}

}  // namespace nb
