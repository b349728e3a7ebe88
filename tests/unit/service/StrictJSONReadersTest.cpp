// What the strict readers of service answers and stored records do with bodies at the edge of
// JSON. Numbers beyond the range of a double are well-formed JSON that the JSON library reports
// as "out of range" rather than as a parse error; both readers must still fail with their
// DecodingError, so that a service answer becomes APIError.decode and a stored record reads as
// undecodable, never as a stray library exception. The texts of those errors reach the user
// and the log, so they are UTF-8 whatever the body held.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

#include "Nimbaro/service/EmptyResponse.hpp"
#include "Nimbaro/service/PortfolioSnapshotResponse.hpp"
#include "Nimbaro/service/SignalsOverlayResponse.hpp"
#include "Nimbaro/service/WireReader.hpp"
#include "Nimbaro/shared/DecodingError.hpp"
#include "Nimbaro/shared/PortfolioSnapshot.hpp"
#include "Nimbaro/shared/RecordDecoder.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {
namespace {

struct Reader {
  const char* name;
  std::function<void(const std::string&)> read;
};

const Reader kReaders[] = {
    {"service answer",
     [](const std::string& b) { SignalsOverlayResponse::fromJSON(WireReader::parse(b)); }},
    {"portfolio answer",
     [](const std::string& b) { PortfolioSnapshotResponse::fromJSON(WireReader::parse(b)); }},
    {"empty answer", [](const std::string& b) { EmptyResponse::fromJSON(WireReader::parse(b)); }},
    {"shared record",
     [](const std::string& b) { PortfolioSnapshot::fromJSON(RecordDecoder::parse(b)); }},
    {"workspace document", [](const std::string& b) { WorkspaceStore::decode(dataFromString(b)); }},
};

// "decoding error" when the reader threw DecodingError, "read" when it returned, otherwise
// what else it threw.
std::string outcome(const Reader& reader, const std::string& body) {
  try {
    reader.read(body);
    return "read";
  } catch (const DecodingError&) {
    return "decoding error";
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
}

TEST(StrictJSONReaders, NumbersBeyondADoubleAreDecodingErrors) {
  const char* bodies[] = {
      "6e656",
      "1e400",
      "-1e400",
      "1.8e308",
      "[1e400]",
      R"({"stocks":[{"t":"A","p":1e400}]})",
      R"({"summary":{"totalValue":-2e308}})",
      R"({"totalValue":1e309,"totalPnl":0,"totalReturn":0,"dailyChange":0,"dailyChangePct":0,)"
      R"("holdingCount":1,"sourceLabel":"x","updatedAt":"2024-05-01T13:45:10Z"})",
      R"({"schema_version":1e999,"active_workspace_id":"w","workspaces":[]})",
  };
  for (const Reader& reader : kReaders) {
    for (const char* body : bodies) {
      EXPECT_EQ(outcome(reader, body), "decoding error") << reader.name << ": " << body;
    }
  }
}

TEST(StrictJSONReaders, NumbersAtTheEdgesOfADoubleStillRead) {
  struct Case {
    const char* body;
    double price;
  } cases[] = {
      {R"({"stocks":[{"p":1e308}]})", 1e308},
      {R"({"stocks":[{"p":-1.7976931348623157e308}]})", -1.7976931348623157e308},
      {R"({"stocks":[{"p":4.9e-324}]})", 4.9e-324},
      {R"({"stocks":[{"p":1e-400}]})", 0.0},  // too small for a double: read as zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    SignalsOverlayResponse answer = SignalsOverlayResponse::fromJSON(WireReader::parse(c.body));
    ASSERT_TRUE(answer.stocks);
    ASSERT_EQ(answer.stocks->size(), 1u);
    EXPECT_EQ((*answer.stocks)[0].p, c.price);
  }
}

// The body is read with its length: a NUL byte does not end it, and whatever follows the
// document makes the body undecodable.
TEST(StrictJSONReaders, NothingMayFollowTheDocument) {
  using namespace std::string_literals;
  const std::string refused[] = {
      "{\"stocks\":[]}\0\xff"s,
      "{\"stocks\":[]}\0"s,
      "{\"stocks\":[]}\n\0{}"s,
      "{\"stocks\":[]} x"s,
  };
  for (const Reader& reader : kReaders) {
    for (const std::string& body : refused) {
      EXPECT_EQ(outcome(reader, body), "decoding error")
          << reader.name << ": " << testing::PrintToString(body);
    }
  }
  for (const std::string& body : {"{\"stocks\":[]}"s, "{\"stocks\":[]} \r\n"s}) {
    EXPECT_EQ(outcome(kReaders[0], body), "read") << testing::PrintToString(body);
  }
  EXPECT_EQ(outcome(kReaders[0], "{\"stocks\":[{\"t\":\"A\\u0000B\"}]}"), "read");
}

TEST(StrictJSONReaders, DocumentsNestedTooDeepAreDecodingErrors) {
  const std::string deep =
      "{\"stocks\":[{\"t\":\"A\",\"x\":" + std::string(62, '[') + std::string(62, ']') + "}]}";
  EXPECT_EQ(outcome(kReaders[0], deep), "decoding error");
  try {
    (void)WireReader::parse(deep);
  } catch (const DecodingError& e) {
    EXPECT_EQ(std::string(e.what()), "The data is nested deeper than 64 levels at byte 86.");
  }
  const std::string deepest =
      "{\"stocks\":[{\"t\":\"A\",\"x\":" + std::string(61, '[') + std::string(61, ']') + "}]}";
  EXPECT_EQ(outcome(kReaders[0], deepest), "read");
}

TEST(StrictJSONReaders, ErrorTextsAreUTF8WhateverTheBodyHeld) {
  const std::string bodies[] = {
      "{\"name\":\"\xff\xfe\xc3\x28\"}", "\xff",      "[1, \xc3]",
      "{\"a\":\"\xed\xa0\x80\"}",        "6e656\xff",
  };
  for (const std::string& body : bodies) {
    for (const auto& parse : {&WireReader::parse, &RecordDecoder::parse}) {
      try {
        parse(body);
        ADD_FAILURE() << "read: " << testing::PrintToString(body);
      } catch (const DecodingError& e) {
        EXPECT_TRUE(text::isValidUTF8(e.what())) << testing::PrintToString(std::string(e.what()));
      }
    }
  }
}

}  // namespace
}  // namespace nb
