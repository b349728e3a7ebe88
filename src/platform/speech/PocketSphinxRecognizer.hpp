#pragma once

#include <string>

#include "platform/speech/SpeechRecognizer.hpp"

namespace nb {

// US English recognition on this computer with PocketSphinx and its en-US model
// (pocketsphinx-en-us): each task runs its own decoder on its own thread, reports the growing
// hypothesis as partial results and the whole utterance as the final result once the audio
// has ended. An utterance with no words ends in an error. Always on the device.
class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  // The folder of the installed model.
  static std::string defaultModelDirectory();

  explicit PocketSphinxRecognizer(std::string modelDirectory = defaultModelDirectory());

  // True when the model's files are there.
  bool isAvailable() const override;
  bool supportsOnDeviceRecognition() const override { return true; }
  std::shared_ptr<SpeechRecognitionTask> recognitionTask(
      std::shared_ptr<AudioBufferRecognitionRequest> request, ResultHandler handler) override;

 private:
  std::string modelDirectory_;
};

}  // namespace nb
