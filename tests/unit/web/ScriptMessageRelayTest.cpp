/*
 * Tests ScriptMessageRelay's parsing of the envelope that its page-side relay posts, and the
 * scripts it generates. parse accepts only an object with a string name, a string body that is one
 * complete JSON document, a string origin and a boolean main flag. It lowercases the origin host
 * and drops the port; the host is none for opaque or empty origins. Trailing text after either
 * document, or nesting too deep, rejects the whole message. The generated scripts must carry the
 * handler names as data and leave no placeholder behind.
 */
#include <gtest/gtest.h>

#include "platform/web/ScriptMessageRelay.hpp"

namespace nb {
namespace {

TEST(ScriptMessageRelay, ParsesWhatTheRelaySends) {
  struct Case {
    const char* json;
    bool accepted;
    std::optional<std::string> host;
    bool mainFrame;
  };
  // Each row gives the envelope text, whether parse accepts it, the expected origin host and the
  // main-frame flag; the host is unchecked when the row is refused.
  const Case cases[] = {
      {R"({"name":"probe","body":"{\"a\":1}","origin":"https://App.Example.com","main":true})",
       true, "app.example.com", true},
      {R"({"name":"probe","body":"null","origin":"http://127.0.0.1:8080","main":false})", true,
       "127.0.0.1", false},
      // Opaque origins (sandboxed frames, data: documents) have no host to trust.
      {R"({"name":"probe","body":"1","origin":"null","main":false})", true, std::nullopt, false},
      {R"({"name":"probe","body":"1","origin":"","main":true})", true, std::nullopt, true},
      // Anything else is not from the relay.
      {R"({"name":"probe","body":"{bad","origin":"https://a.b","main":true})", false, {}, false},
      {R"({"name":"probe","body":{"a":1},"origin":"https://a.b","main":true})", false, {}, false},
      {R"({"name":1,"body":"1","origin":"https://a.b","main":true})", false, {}, false},
      {R"({"name":"probe","body":"1","origin":"https://a.b","main":"yes"})", false, {}, false},
      {R"({"name":"probe","body":"1","main":true})", false, {}, false},
      {R"(["probe","1"])", false, {}, false},
      {"not json", false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto message = ScriptMessageRelay::parse(c.json);
    // On a mismatch ASSERT ends the test, so the field checks below never read an empty optional.
    ASSERT_EQ(message.has_value(), c.accepted);
    if (!message) continue;
    EXPECT_EQ(message->name, "probe");
    EXPECT_EQ(message->frameOriginHost, c.host);
    EXPECT_EQ(message->isMainFrame, c.mainFrame);
  }
}

TEST(ScriptMessageRelay, KeepsTheBodyAsTheJSONThePagePosted) {
  auto message = ScriptMessageRelay::parse(
      R"({"name":"nbMacBridge","body":"{\"action\":\"clerkToken\",\"value\":null,\"exp\":17}","origin":"https://x.y","main":true})");
  ASSERT_TRUE(message);
  // The body arrives as an escaped string but is compared as parsed JSON, so the null and the
  // integer 17 keep their JSON types instead of staying text.
  EXPECT_EQ(message->body,
            nlohmann::json({{"action", "clerkToken"}, {"value", nullptr}, {"exp", 17}}));
  EXPECT_EQ(message->frameOrigin, "https://x.y");
}

TEST(ScriptMessageRelay, RefusesABodyWithAnythingAfterItsDocument) {
  // A page can hand the relay any text as the body, NUL characters included.
  const char* bodies[] = {
      R"({\"action\":\"openExternal\",\"url\":\"https://example.org\"}\u0000junk)",
      R"({\"action\":\"openExternal\",\"url\":\"https://example.org\"}\u0000)",
      R"({\"action\":\"openExternal\",\"url\":\"https://example.org\"} {})",
  };
  for (const char* body : bodies) {
    const std::string relayed = std::string(R"({"name":"nbMacBridge","body":")") + body +
                                R"(","origin":"https://x.y","main":true})";
    EXPECT_FALSE(ScriptMessageRelay::parse(relayed)) << relayed;
  }
  // The relay's own text is read whole too.
  const std::string outer = R"({"name":"probe","body":"1","origin":"https://x.y","main":true})" +
                            std::string(1, '\0') + "junk";
  // std::string(1, '\0') is used because a NUL inside a C string literal would end the text there;
  // here the outer envelope itself has bytes after its document.
  EXPECT_FALSE(ScriptMessageRelay::parse(outer));
  // Nested past the limit of every outside document.
  std::string deep(100, '[');
  deep += std::string(100, ']');
  EXPECT_FALSE(ScriptMessageRelay::parse(R"({"name":"probe","body":")" + deep +
                                         R"(","origin":"https://x.y","main":true})"));
}

TEST(ScriptMessageRelay, PageScriptCarriesTheNamesAsData) {
  auto script = ScriptMessageRelay::pageScript({"nbMacBridge", "other"});
  // The names must appear as one JSON array literal in the script rather than being pasted into
  // code text.
  EXPECT_NE(script.find(R"(["nbMacBridge","other"])"), std::string::npos);
  EXPECT_EQ(script.find("@"), std::string::npos) << "a placeholder was left in";
  EXPECT_EQ(ScriptMessageRelay::relayScript().find("@"), std::string::npos);
}

}  // namespace
}  // namespace nb
