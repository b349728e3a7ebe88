/*
 * Keeps the user's speech-recognition and microphone answers as strings in a DefaultsSuite and
 * reads them back as statuses. A request first reads the stored answer. When that answer is not
 * authorized and a prompt is installed, it asks through the prompt. The answer's callback then
 * writes "authorized" or "denied" under the kind's key before reporting. Each pending callback
 * holds its own share of the store, so an answer that comes later still has the suite to write to.
 */
#include "platform/speech/SpeechPermissions.hpp"

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/foundation/DefaultsSuite.hpp"

namespace nb {

namespace {

constexpr const char* kAuthorized = "authorized";
constexpr const char* kDenied = "denied";

// The stored answer: "authorized", "denied" or none.
std::optional<bool> storedAnswer(const DefaultsSuite& store, std::string_view key) {
  const auto value = store.string(std::string(key));
  if (value == kAuthorized) return true;
  if (value == kDenied) return false;
  // Anything else reads as never asked, whether the key is missing or holds some other string.
  return std::nullopt;
}

}  // namespace

SpeechPermissions& SpeechPermissions::current() {
  // Built on the first call and kept until the process ends; it starts with no prompt until
  // setPrompt is called.
  static SpeechPermissions permissions(DefaultsSuite::standard());
  return permissions;
}

SpeechPermissions::SpeechPermissions(std::shared_ptr<DefaultsSuite> store)
    : store_(std::move(store)) {
  if (!store_) throw std::invalid_argument("SpeechPermissions needs a defaults suite");
}

SpeechPermissions::RecognizerStatus SpeechPermissions::recognizerStatus() const {
  const auto answer = storedAnswer(*store_, recognizerKey);
  if (!answer) return RecognizerStatus::notDetermined;
  return *answer ? RecognizerStatus::authorized : RecognizerStatus::denied;
}

SpeechPermissions::MicrophoneStatus SpeechPermissions::microphoneStatus() const {
  const auto answer = storedAnswer(*store_, microphoneKey);
  if (!answer) return MicrophoneStatus::notDetermined;
  return *answer ? MicrophoneStatus::authorized : MicrophoneStatus::denied;
}

void SpeechPermissions::requestRecognizerAuthorization(std::function<void(RecognizerStatus)> done) {
  const RecognizerStatus status = recognizerStatus();
  // A stored denial is asked again when a prompt exists. With no prompt, the stored status is
  // reported unchanged, whether notDetermined or denied.
  if (status == RecognizerStatus::authorized || !prompt_) {
    done(status);
    return;
  }
  // The callback takes its own share of the suite and no pointer to this object, so it only needs
  // the suite to be alive.
  std::shared_ptr<DefaultsSuite> store = store_;
  prompt_(Kind::speechRecognition, [store, done = std::move(done)](bool granted) {
    store->set(std::string(recognizerKey), std::string(granted ? kAuthorized : kDenied));
    done(granted ? RecognizerStatus::authorized : RecognizerStatus::denied);
  });
}

void SpeechPermissions::requestMicrophoneAccess(std::function<void(bool)> done) {
  if (microphoneStatus() == MicrophoneStatus::authorized) {
    done(true);
    return;
  }
  // Unlike the recognizer request, a missing prompt reports false rather than the stored status.
  if (!prompt_) {
    done(false);
    return;
  }
  std::shared_ptr<DefaultsSuite> store = store_;
  prompt_(Kind::microphone, [store, done = std::move(done)](bool granted) {
    store->set(std::string(microphoneKey), std::string(granted ? kAuthorized : kDenied));
    done(granted);
  });
}

}  // namespace nb
