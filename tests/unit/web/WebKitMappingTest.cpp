/*
 * Tests WebKitMapping, which turns WebKitGTK, GDK, GLib and JavaScriptCore values into the
 * program's plain types. It covers navigation types, modifier masks, responses, errors,
 * media-capture kinds, window features and script results. Each test feeds engine constants or
 * objects in and compares the mapped result. The error and script tests create real GError and
 * JSCValue objects and free them in the test itself.
 */
#include <gtest/gtest.h>

#include "platform/web/JavaScriptError.hpp"
#include "platform/web/WebKitMapping.hpp"

namespace nb {
namespace {

TEST(WebKitMapping, NavigationTypes) {
  const std::pair<WebKitNavigationType, NavigationType> cases[] = {
      {WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, NavigationType::linkActivated},
      {WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED, NavigationType::formSubmitted},
      {WEBKIT_NAVIGATION_TYPE_BACK_FORWARD, NavigationType::backForward},
      {WEBKIT_NAVIGATION_TYPE_RELOAD, NavigationType::reload},
      {WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED, NavigationType::formResubmitted},
      {WEBKIT_NAVIGATION_TYPE_OTHER, NavigationType::other},
  };
  // Each engine navigation type maps to exactly one plain counterpart.
  for (auto [engine, plain] : cases) EXPECT_EQ(WebKitMapping::navigationType(engine), plain);
}

TEST(WebKitMapping, Modifiers) {
  EXPECT_EQ(WebKitMapping::modifiers(0), 0u);
  EXPECT_EQ(WebKitMapping::modifiers(GDK_SHIFT_MASK | GDK_CONTROL_MASK),
            navigationModifierShift | navigationModifierControl);
  EXPECT_EQ(WebKitMapping::modifiers(GDK_ALT_MASK), unsigned(navigationModifierAlt));
  EXPECT_EQ(WebKitMapping::modifiers(GDK_SUPER_MASK), unsigned(navigationModifierSuper));
  // Mouse-button state inside the GDK mask is not a modifier and maps to zero.
  EXPECT_EQ(WebKitMapping::modifiers(GDK_BUTTON1_MASK), 0u);
}

TEST(WebKitMapping, ResponsesAreReducedToPlainValues) {
  struct Case {
    const char* mime;
    std::optional<std::string_view> disposition;
    const char* essence;
    bool attachment;
  };
  // Each MIME type is reduced to its lowercased essence, with parameters and surrounding spaces
  // removed. The response is an attachment only when the disposition's type token is attachment in
  // any letter case, so inline and attachmentx are not.
  const Case cases[] = {
      {"text/html; charset=utf-8", std::nullopt, "text/html", false},
      {" Application/PDF ", std::nullopt, "application/pdf", false},
      {"", std::nullopt, "", false},
      {"text/csv", "attachment; filename=\"a.csv\"", "text/csv", true},
      {"text/csv", "ATTACHMENT", "text/csv", true},
      {"text/csv", "inline; filename=a.csv", "text/csv", false},
      {"text/csv", "attachmentx", "text/csv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mime);
    auto r = WebKitMapping::navigationResponse("https://h/export?id=1", c.mime, 200, false, true,
                                               c.disposition, "a.csv");
    EXPECT_EQ(r.mimeType, c.essence);
    EXPECT_EQ(r.isAttachment, c.attachment);
    EXPECT_EQ(r.suggestedFilename, "a.csv");
    EXPECT_EQ(r.url, URL::parse("https://h/export?id=1"));
  }
  // An empty suggested filename maps to none, and false in the fifth argument gives a response
  // that is not for the main frame.
  auto unnamed =
      WebKitMapping::navigationResponse("https://h/", "x/y", 200, true, false, std::nullopt, "");
  EXPECT_FALSE(unnamed.suggestedFilename);
  EXPECT_FALSE(unnamed.isForMainFrame);
}

TEST(WebKitMapping, ErrorKinds) {
  struct Case {
    GQuark domain;
    int code;
    bool timedOut;
    WebError::Kind kind;
  };
  // The mapping reads both domain and code: cancelled is reached from the network, download and
  // GIO domains alike, and the time-out flag turns a cancelled network error into timedOut.
  const Case cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false, WebError::Kind::cancelled},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, false, WebError::Kind::network},
      // A load the view stopped for its time-out is reported by the engine as cancelled.
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, true, WebError::Kind::timedOut},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false,
       WebError::Kind::policyInterrupted},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER, false,
       WebError::Kind::cancelled},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION, false, WebError::Kind::fileSystem},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, false, WebError::Kind::network},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, false, WebError::Kind::cancelled},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, false, WebError::Kind::fileSystem},
      {g_quark_from_static_string("elsewhere"), 7, false, WebError::Kind::other},
  };
  for (const auto& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "engine says no");
    // The failing URL goes in as text and comes out parsed, as the check against URL::parse shows.
    auto mapped = WebKitMapping::webError(error, "http://h/p", c.timedOut);
    g_error_free(error);
    EXPECT_EQ(mapped.kind, c.kind) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(mapped.code, c.code);
    EXPECT_EQ(mapped.failingURL, URL::parse("http://h/p"));
    // With the time-out flag set the message may differ from the engine's text, so it is compared
    // only when the flag is off.
    if (!c.timedOut) {
      EXPECT_EQ(mapped.message, "engine says no");
    }
  }
}

TEST(WebKitMapping, MediaCaptureTypes) {
  EXPECT_EQ(WebKitMapping::mediaCaptureType(true, false), MediaCaptureType::microphone);
  EXPECT_EQ(WebKitMapping::mediaCaptureType(false, true), MediaCaptureType::camera);
  EXPECT_EQ(WebKitMapping::mediaCaptureType(true, true), MediaCaptureType::cameraAndMicrophone);
  // The third argument asks for display capture and takes precedence over the microphone and
  // camera flags.
  EXPECT_EQ(WebKitMapping::mediaCaptureType(false, false, true), MediaCaptureType::display);
  EXPECT_EQ(WebKitMapping::mediaCaptureType(true, false, true), MediaCaptureType::display);
}

TEST(WebKitMapping, WindowFeaturesLeaveOutWhatThePageDidNotAskFor) {
  // A zero in any of the four engine fields means the page did not set it and maps to nullopt; {0,
  // 0, 640, 0} keeps only the third field, 640.
  EXPECT_EQ(WebKitMapping::windowFeatures({0, 0, 0, 0}), WindowFeatures{});
  EXPECT_EQ(WebKitMapping::windowFeatures({0, 0, 640, 0}),
            (WindowFeatures{std::nullopt, std::nullopt, 640, std::nullopt}));
  EXPECT_EQ(WebKitMapping::windowFeatures({10, 20, 300, 200}), (WindowFeatures{10, 20, 300, 200}));
}

TEST(WebKitMapping, ScriptValues) {
  // A bare JavaScriptCore context evaluates each literal; it is unreferenced at the end of the
  // test.
  JSCContext* context = jsc_context_new();
  struct Case {
    const char* script;
    JSValue::Kind kind;
    const char* json;
  };
  const Case cases[] = {
      {"undefined", JSValue::Kind::undefined, "null"},
      {"null", JSValue::Kind::null, "null"},
      {"false", JSValue::Kind::boolean, "false"},
      {"1.5", JSValue::Kind::number, "1.5"},
      {"'x'", JSValue::Kind::string, "\"x\""},
      {"({a: [1, {b: null}]})", JSValue::Kind::object, R"({"a":[1,{"b":null}]})"},
      {"[]", JSValue::Kind::array, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    JSCValue* value = jsc_context_evaluate(context, c.script, -1);
    auto mapped = WebKitMapping::jsValue(value);
    // mapped is still read after this unref, so the mapped value must not depend on the freed
    // JSCValue.
    g_object_unref(value);
    EXPECT_EQ(mapped.kind(), c.kind);
    EXPECT_EQ(mapped.json(), nlohmann::json::parse(c.json));
  }
  // A function and a self-referencing object have no JSON form, so mapping either one throws
  // JavaScriptError.
  for (const char* bad :
       {"(function () {})", "(function () { var o = {}; o.o = o; return o; })()"}) {
    SCOPED_TRACE(bad);
    JSCValue* value = jsc_context_evaluate(context, bad, -1);
    EXPECT_THROW(WebKitMapping::jsValue(value), JavaScriptError);
    // The value is freed after the check, because EXPECT_THROW catches the exception and the test
    // continues.
    g_object_unref(value);
  }
  g_object_unref(context);
}

}  // namespace
}  // namespace nb
