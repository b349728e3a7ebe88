#pragma once

#include <memory>
#include <string>

#include "platform/speech/PocketSphinxModel.hpp"
#include "platform/speech/SpeechRecognizer.hpp"

namespace nb {

// US English recognition on this computer with PocketSphinx and its en-US model
// (pocketsphinx-en-us). Every recognizer of a folder shares the process's one loaded model
// (PocketSphinxModel); each task decodes on its own thread, reports the growing hypothesis as
// partial results, and ends with the whole utterance as its final result as soon as the
// decoder hears the speaker fall silent after speaking, or when the audio ends. An utterance
// with no words ends in an error. Always on the device.
class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  // The folder of the installed model.
  static std::string defaultModelDirectory();

  explicit PocketSphinxRecognizer(std::string modelDirectory = defaultModelDirectory());

  // True when the model's files are there.
  bool isAvailable() const override;
  bool supportsOnDeviceRecognition() const override { return true; }
  // The task's thread does not hold up whoever drops the task: once cancelled (or dropped),
  // the task calls its handler no more and its thread winds down by itself.
  std::shared_ptr<SpeechRecognitionTask> recognitionTask(
      std::shared_ptr<AudioBufferRecognitionRequest> request, ResultHandler handler) override;

 private:
  std::shared_ptr<PocketSphinxModel> model_;
};

}  // namespace nb
