// One payload of the assistant's event stream either decodes as an envelope or is dropped.
// What decodes is exactly one JSON object of all the bytes (nothing after it, not even behind
// a NUL byte) and holds only UTF-8 texts. Applied to the model as one event's data, it leaves
// every text the assistant shows valid UTF-8.
#include <memory>
#include <string>

#include "FuzzTarget.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/assistant/SSEEnvelope.hpp"
#include "platform/foundation/Text.hpp"

namespace {

bool envelopeTextsAreUTF8(const nb::SSEEnvelope& e) {
  for (const std::optional<std::string>* t :
       {&e.content, &e.text, &e.delta, &e.error, &e.message}) {
    if (*t && !nb::text::isValidUTF8(**t)) return false;
  }
  if (e.followups) {
    for (const std::string& f : *e.followups) {
      if (!nb::text::isValidUTF8(f)) return false;
    }
  }
  return nb::text::isValidUTF8(e.type);
}

}  // namespace

NB_FUZZ_TARGET(assistant_events) {
  const std::optional<nb::SSEEnvelope> envelope = nb::SSEEnvelope::decode(input);
  if (!envelope) return;
  const std::string shown = nb::fuzz::escaped(input);
  NB_FUZZ_EXPECT(input.find('\0') == std::string_view::npos, "decoded a NUL byte: " + shown);
  NB_FUZZ_EXPECT(!nb::SSEEnvelope::decode(std::string(input) + std::string("\0\xff", 2)),
                 "decoded bytes after the object: " + shown);
  NB_FUZZ_EXPECT(envelopeTextsAreUTF8(*envelope), "texts not UTF-8: " + shown);

  // What the panel shows after the event. Only payloads that decode get here, so the model
  // logs nothing.
  static const std::shared_ptr<nb::AskNBViewModel> model = std::make_shared<nb::AskNBViewModel>();
  model->answer = std::string();
  model->thinking = std::string();
  model->error = std::nullopt;
  model->handlePayload(std::string(input));
  NB_FUZZ_EXPECT(nb::text::isValidUTF8(model->answer.get()) &&
                     nb::text::isValidUTF8(model->thinking.get()) &&
                     nb::text::isValidUTF8(model->error.get().value_or("")),
                 "model texts not UTF-8: " + shown);
}
