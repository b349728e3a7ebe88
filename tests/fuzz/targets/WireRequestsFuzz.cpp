// Every request record is written as a JSON document that reads back with the same values, or
// fails with EncodingError, which happens exactly when one of its texts is not UTF-8.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/service/EventAlertsPatchRequest.hpp"
#include "Nimbaro/service/PortfolioSnapshotRequest.hpp"
#include "Nimbaro/service/SaveReportRequest.hpp"
#include "Nimbaro/shared/EncodingError.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/foundation/Text.hpp"

namespace {

// The written document, or none when encoding failed with EncodingError.
template <class B>
std::optional<nlohmann::json> written(const B& body) {
  // Holds the encoded body; only EncodingError turns into "none", and any other exception is left
  // to reach the fuzz harness.
  nb::Data bytes;
  try {
    bytes = nb::APIClient::encode(body);
  } catch (const nb::EncodingError&) {
    return std::nullopt;
  }
  // The bytes are checked with accept first so that a body that is not JSON is reported with its
  // escaped text; parse on the next line would throw on such text.
  const std::string text = nb::stringFromData(bytes);
  NB_FUZZ_EXPECT(nlohmann::json::accept(text), nb::fuzz::escaped(text));
  return nlohmann::json::parse(text);
}

// True for an empty list; false at the first text that is not UTF-8.
bool allUTF8(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    if (!nb::text::isValidUTF8(t)) return false;
  }
  return true;
}

}  // namespace

NB_FUZZ_TARGET(wire_requests) {
  nb::fuzz::Input in(input);
  // The first byte carries three flags: bit 0 the snapshot's aggregate, bit 1 the alert's
  // is_active, bit 2 whether the report has messages; 0x05 gives aggregate true, is_active false
  // and messages.
  const std::uint8_t flags = in.byte();
  std::vector<std::string> texts;
  // texts[0] is every request's user_id and texts[1] both the alert's id and the report's ticker.
  for (int i = 0; i < 5; ++i) texts.emplace_back(in.until('\0'));

  const nb::PortfolioSnapshotRequest snapshot{texts[0], (flags & 1) != 0};
  const nb::EventAlertsPatchRequest alert{texts[1], texts[0], (flags & 2) != 0};
  nb::SaveReportRequest report{texts[0], texts[1], texts[2], texts[3], texts[4], std::nullopt};
  std::vector<std::string> messageTexts;
  // With bit 2 set and no bytes left, messages is an empty list rather than none, so the
  // "messages" key must still appear.
  if (flags & 4) {
    report.messages.emplace();
    while (!in.empty()) {
      // Each message takes two texts, role then content, and both count towards the report's UTF-8
      // expectation.
      nb::SaveReportRequest::Message m{std::string(in.until('\0')), std::string(in.until('\0'))};
      messageTexts.push_back(m.role);
      messageTexts.push_back(m.content);
      report.messages->push_back(std::move(m));
    }
  }

  const auto s = written(snapshot);
  NB_FUZZ_EXPECT(s.has_value() == allUTF8({texts[0]}), "snapshot request");
  if (s) {
    NB_FUZZ_EXPECT(s->at("user_id") == texts[0] && s->at("aggregate") == snapshot.aggregate, "");
  }

  const auto a = written(alert);
  NB_FUZZ_EXPECT(a.has_value() == allUTF8({texts[0], texts[1]}), "alert request");
  if (a) {
    NB_FUZZ_EXPECT(a->at("id") == texts[1] && a->at("user_id") == texts[0] &&
                       a->at("is_active") == alert.is_active,
                   "");
  }

  // The report fails exactly when any of its five texts or any message's role or content is not
  // UTF-8.
  std::vector<std::string> reportTexts(texts.begin(), texts.end());
  reportTexts.insert(reportTexts.end(), messageTexts.begin(), messageTexts.end());
  const auto r = written(report);
  NB_FUZZ_EXPECT(r.has_value() == allUTF8(reportTexts), "report request");
  if (r) {
    NB_FUZZ_EXPECT(r->at("user_id") == texts[0] && r->at("ticker") == texts[1] &&
                       r->at("title") == texts[2] && r->at("content") == texts[3] &&
                       r->at("kind") == texts[4],
                   "");
    NB_FUZZ_EXPECT(r->contains("messages") == report.messages.has_value(), "");
    if (report.messages) {
      const nlohmann::json& messages = r->at("messages");
      NB_FUZZ_EXPECT(messages.size() == report.messages->size(), "");
      // Messages must come back in the order they were added.
      for (std::size_t i = 0; i < messages.size(); ++i) {
        NB_FUZZ_EXPECT(messages[i].at("role") == (*report.messages)[i].role &&
                           messages[i].at("content") == (*report.messages)[i].content,
                       "");
      }
    }
  }
}
