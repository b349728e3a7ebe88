/*
 * Translates WebKitGTK, GLib and JavaScriptCore values into the engine-neutral values that the web
 * view's delegates receive: navigation actions, responses, errors, media-capture kinds, window
 * geometry and script results. Every function is static and keeps no state. The WebKitURIResponse
 * overload of navigationResponse only gathers raw strings and headers, then hands them to the
 * string overload, which does all normalising through lowerTrimmed and mimeTypeEssence. jsValue
 * maps simple values directly, routes objects through JSON, and throws JavaScriptError for
 * anything that cannot be carried back.
 */
#include "platform/web/WebKitMapping.hpp"

#include <gdk/gdk.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/foundation/URL.hpp"
#include "platform/web/JavaScriptError.hpp"

namespace nb {

namespace {

// Strips whitespace at both ends and lower-cases what is left, so header values compare without
// regard to case or padding. Characters are cast to unsigned char because isspace and tolower are
// undefined for negative char values. Example: "  Attachment " becomes "attachment".
std::string lowerTrimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Frees strings that JavaScriptCore allocates with g_free when the owning unique_ptr dies,
// including on the paths in jsValue that throw.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

}  // namespace

// Engine values this switch does not know fall through the default to NavigationType::other.
NavigationType WebKitMapping::navigationType(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationType::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationType::formResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
    default:
      return NavigationType::other;
  }
}

// Super and Meta fold into the same output bit. Example: Shift+Control gives
// navigationModifierShift | navigationModifierControl.
unsigned WebKitMapping::modifiers(guint gdkModifiers) {
  unsigned out = 0;
  if (gdkModifiers & GDK_SHIFT_MASK) out |= navigationModifierShift;
  if (gdkModifiers & GDK_CONTROL_MASK) out |= navigationModifierControl;
  if (gdkModifiers & GDK_ALT_MASK) out |= navigationModifierAlt;
  if (gdkModifiers & (GDK_SUPER_MASK | GDK_META_MASK)) out |= navigationModifierSuper;
  return out;
}

NavigationAction WebKitMapping::navigationAction(WebKitNavigationAction* action,
                                                 bool targetsNewWindow) {
  NavigationAction out;
  out.targetsNewWindow = targetsNewWindow;
  // With no engine action, the result is a default action that carries only targetsNewWindow.
  if (!action) return out;
  if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) {
      out.urlText = uri;
      // urlText always keeps the engine's text, even when it does not parse and url stays empty.
      out.url = URL::parseEncodingInvalidCharacters(out.urlText);
    }
  }
  out.navigationType = navigationType(webkit_navigation_action_get_navigation_type(action));
  // An empty frame name counts as no target frame.
  if (const char* frame = webkit_navigation_action_get_frame_name(action); frame && *frame) {
    out.targetFrameName = frame;
  }
  out.isUserGesture = webkit_navigation_action_is_user_gesture(action);
  out.isRedirect = webkit_navigation_action_is_redirect(action);
  out.mouseButton = webkit_navigation_action_get_mouse_button(action);
  out.modifiers = modifiers(webkit_navigation_action_get_modifiers(action));
  return out;
}

NavigationResponse WebKitMapping::navigationResponse(
    std::string_view uri, std::string_view mimeType, int statusCode, bool canShowMIMEType,
    bool isForMainFrame, std::optional<std::string_view> contentDisposition,
    std::optional<std::string_view> suggestedFilename) {
  NavigationResponse out;
  out.urlText = std::string(uri);
  out.url = URL::parseEncodingInvalidCharacters(out.urlText);
  out.mimeType = mimeTypeEssence(mimeType);
  out.statusCode = statusCode;
  out.canShowMIMEType = canShowMIMEType;
  out.isForMainFrame = isForMainFrame;
  if (contentDisposition) {
    // Only the disposition type before the first ';' is compared; with no ';', find returns npos
    // and substr keeps the whole value. Example: "Attachment; filename=a.pdf" becomes
    // "attachment", so isAttachment is true; "inline" leaves it false.
    auto disposition = lowerTrimmed(contentDisposition->substr(0, contentDisposition->find(';')));
    out.isAttachment = disposition == "attachment";
  }
  // An empty suggested name is left unset rather than stored as "".
  if (suggestedFilename && !suggestedFilename->empty()) {
    out.suggestedFilename = std::string(*suggestedFilename);
  }
  return out;
}

NavigationResponse WebKitMapping::navigationResponse(WebKitURIResponse* response,
                                                     bool canShowMIMEType, bool isForMainFrame) {
  // Any of these may be null; nulls become "" or nullopt before the call to the string overload.
  const char* uri = webkit_uri_response_get_uri(response);
  const char* mime = webkit_uri_response_get_mime_type(response);
  const char* suggested = webkit_uri_response_get_suggested_filename(response);
  std::optional<std::string_view> disposition;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    if (const char* value = soup_message_headers_get_one(headers, "Content-Disposition")) {
      disposition = value;
    }
  }
  NavigationResponse out =
      navigationResponse(uri ? uri : "", mime ? mime : "",
                         static_cast<int>(webkit_uri_response_get_status_code(response)),
                         canShowMIMEType, isForMainFrame, disposition,
                         suggested ? std::optional<std::string_view>(suggested) : std::nullopt);
  // The engine says 0 when the server announced no length.
  if (const guint64 length = webkit_uri_response_get_content_length(response); length > 0) {
    // Zero is skipped, so expectedContentLength stays unset when no length is known.
    out.expectedContentLength = length;
  }
  return out;
}

// Code, domain and message are copied whenever an error exists. The time-out flag then overrides
// kind and message, and a domain not listed below leaves the kind as other.
WebError WebKitMapping::webError(const GError* error, std::optional<std::string_view> failingURI,
                                 bool timedOut) {
  WebError out;
  if (failingURI && !failingURI->empty()) {
    out.failingURL = URL::parseEncodingInvalidCharacters(*failingURI);
  }
  if (error) {
    out.code = error->code;
    out.domain = g_quark_to_string(error->domain);
    out.message = error->message ? error->message : "";
  }
  // A time-out wins over whatever the error itself says, for example the cancellation that follows
  // stopping the load when the time-out fires.
  if (timedOut) {
    out.kind = WebError::Kind::timedOut;
    out.message = "The request timed out.";
    return out;
  }
  // With no error and no time-out, only failingURL can be set, and the kind stays other.
  if (!error) return out;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    out.kind = error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? WebError::Kind::cancelled
                                                             : WebError::Kind::network;
  } else if (error->domain == WEBKIT_POLICY_ERROR) {
    out.kind = WebError::Kind::policyInterrupted;
  } else if (error->domain == WEBKIT_DOWNLOAD_ERROR) {
    switch (error->code) {
      case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER:
        out.kind = WebError::Kind::cancelled;
        break;
      case WEBKIT_DOWNLOAD_ERROR_DESTINATION:
        out.kind = WebError::Kind::fileSystem;
        break;
      default:
        out.kind = WebError::Kind::network;
    }
  } else if (error->domain == G_IO_ERROR) {
    out.kind = error->code == G_IO_ERROR_CANCELLED ? WebError::Kind::cancelled
                                                   : WebError::Kind::fileSystem;
  } else if (error->domain == G_TLS_ERROR || error->domain == G_RESOLVER_ERROR) {
    out.kind = WebError::Kind::network;
  }
  return out;
}

// Display wins over everything else. With neither audio nor video asked for, the result is
// cameraAndMicrophone. Examples: (true, false, false) gives microphone; (false, false, false)
// gives cameraAndMicrophone.
MediaCaptureType WebKitMapping::mediaCaptureType(bool audio, bool video, bool display) {
  if (display) return MediaCaptureType::display;
  if (audio && !video) return MediaCaptureType::microphone;
  if (video && !audio) return MediaCaptureType::camera;
  return MediaCaptureType::cameraAndMicrophone;
}

// x and y are set together, so (0, 50) still sets x to 0. Example: {0, 0, 400, 300} gives width
// 400 and height 300 with no position.
WindowFeatures WebKitMapping::windowFeatures(const GdkRectangle& geometry) {
  WindowFeatures out;
  if (geometry.width > 0) out.width = geometry.width;
  if (geometry.height > 0) out.height = geometry.height;
  // The engine reports an unasked-for position as the origin.
  if (geometry.x != 0 || geometry.y != 0) {
    out.x = geometry.x;
    out.y = geometry.y;
  }
  return out;
}

// The order of the checks matters: functions are tested before objects because a JavaScript
// function is also an object and would otherwise be sent through JSON.
JSValue WebKitMapping::jsValue(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return JSValue::undefined();
  if (jsc_value_is_null(value)) return JSValue::null();
  if (jsc_value_is_boolean(value)) return JSValue::boolean(jsc_value_to_boolean(value));
  if (jsc_value_is_number(value)) return JSValue::number(jsc_value_to_double(value));
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    return JSValue::string(text ? text.get() : "");
  }
  if (jsc_value_is_function(value)) {
    throw JavaScriptError("the script's result is a function, which cannot be returned");
  }
  if (jsc_value_is_object(value)) {
    // Serialising can raise a script exception, for example on a cyclic object. That exception is
    // read and cleared so it does not linger in the context for later evaluations.
    GCharPtr json(jsc_value_to_json(value, 0));
    if (JSCContext* context = jsc_value_get_context(value)) {
      if (JSCException* exception = jsc_context_get_exception(context)) {
        std::string message = jsc_exception_get_message(exception);
        jsc_context_clear_exception(context);
        throw JavaScriptError("the script's result cannot be returned: " + message);
      }
    }
    if (!json) throw JavaScriptError("the script's result cannot be returned as JSON");
    // fromJSON signals bad text with invalid_argument; it is rethrown as JavaScriptError so
    // callers only ever see one error type.
    try {
      return JSValue::fromJSON(json.get());
    } catch (const std::invalid_argument&) {
      throw JavaScriptError("the script's result cannot be returned as JSON");
    }
  }
  throw JavaScriptError("the script's result has a type that cannot be returned");
}

// Example: " Text/HTML ; charset=utf-8" becomes "text/html".
std::string WebKitMapping::mimeTypeEssence(std::string_view mimeType) {
  return lowerTrimmed(mimeType.substr(0, mimeType.find(';')));
}

}  // namespace nb
