#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/web/JSValue.hpp"
#include "platform/web/MediaCaptureRequest.hpp"
#include "platform/web/NavigationAction.hpp"
#include "platform/web/NavigationPolicy.hpp"
#include "platform/web/NavigationResponse.hpp"
#include "platform/web/WebError.hpp"
#include "platform/web/WindowFeatures.hpp"

namespace nb {

// Translations between WebKitGTK's values and the plain values of the web view's delegates.
class WebKitMapping {
 public:
  static NavigationType navigationType(WebKitNavigationType type);
  // GdkModifierType bits to NavigationModifier bits.
  static unsigned modifiers(guint gdkModifiers);
  static NavigationAction navigationAction(WebKitNavigationAction* action, bool targetsNewWindow);

  // The response's plain values. The MIME type loses its parameters and is lower-cased; a
  // Content-Disposition of "attachment" marks it as one to save.
  static NavigationResponse navigationResponse(std::string_view uri, std::string_view mimeType,
                                               int statusCode, bool canShowMIMEType,
                                               bool isForMainFrame,
                                               std::optional<std::string_view> contentDisposition,
                                               std::optional<std::string_view> suggestedFilename);
  static NavigationResponse navigationResponse(WebKitURIResponse* response, bool canShowMIMEType,
                                               bool isForMainFrame);

  static WebError webError(const GError* error, std::optional<std::string_view> failingURI,
                           bool timedOut = false);
  // A screen-capture request is `display`, whatever audio it asks for with it.
  static MediaCaptureType mediaCaptureType(bool audio, bool video, bool display = false);
  // Geometry from WebKitWindowProperties: sizes of zero mean "not asked for".
  static WindowFeatures windowFeatures(const GdkRectangle& geometry);

  // A script result; throws JavaScriptError for values that cannot be carried back.
  static JSValue jsValue(JSCValue* value);

  // "text/html; charset=utf-8" -> "text/html".
  static std::string mimeTypeEssence(std::string_view mimeType);
};

}  // namespace nb
