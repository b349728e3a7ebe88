/*
 * Builds the two document-start scripts that carry page messages out, and turns the relay's reply
 * into a ScriptMessage. A page's postMessage dispatches a CustomEvent whose detail is the handler
 * name, a newline and the body's JSON. The relay in the isolated world adds its frame's origin and
 * top-frame flag and posts one JSON object. parse() reads that object and parses the body a second
 * time.
 */
#include "platform/web/ScriptMessageRelay.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/foundation/StrictJSON.hpp"
#include "platform/foundation/URL.hpp"

namespace nb {

namespace {

// The DOM event that carries a message from the page world to the relay of its frame.
constexpr std::string_view kEventName = "__nbScriptMessage";

// The search resumes after the inserted text, so a replacement that contains the pattern is never
// rescanned; after inserting __nbScriptMessage, pos moves 17 characters on.
std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
  for (auto pos = text.find(what); pos != std::string::npos;
       pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
  return text;
}

}  // namespace

// The listener is added in the capture phase on the frame's own window. The check cut < 1 rejects
// a detail with no newline (indexOf gives -1) or with an empty name.
std::string ScriptMessageRelay::relayScript() {
  std::string script = R"JS((function () {
  'use strict';
  var channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.@HANDLER@;
  if (!channel) return;
  window.addEventListener('@EVENT@', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var cut = detail.indexOf('\n');
    if (cut < 1) return;
    var origin = 'null';
    try { origin = String(window.origin || window.location.origin); } catch (e) {}
    var main = false;
    try { main = window === window.top; } catch (e) {}
    channel.postMessage(JSON.stringify({
      name: detail.slice(0, cut), body: detail.slice(cut + 1), origin: origin, main: main
    }));
  }, true);
})();)JS";
  // handlerName is spliced in as a bare property name, which is sound only because it is a plain
  // identifier.
  script = replaceAll(std::move(script), "@HANDLER@", handlerName);
  return replaceAll(std::move(script), "@EVENT@", kEventName);
}

// seal adds a non-writable, non-configurable property and reports whether it took. If
// window.webkit or its messageHandlers cannot be claimed, no postMessage is installed. An
// undefined body, or one stringify cannot write, is sent as null.
std::string ScriptMessageRelay::pageScript(const std::vector<std::string>& handlerNames) {
  // The page's own scripts run after this one and may replace globals: keep the originals.
  std::string script = R"JS((function () {
  'use strict';
  var names = @NAMES@;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var Event = window.CustomEvent;
  var stringify = JSON.stringify;
  var frameWindow = window;
  function seal(owner, key, value) {
    try {
      Object.defineProperty(owner, key, { value: value, enumerable: true });
      return owner[key] === value;
    } catch (e) { return false; }
  }
  var root = window.webkit;
  if (!root || typeof root !== 'object') {
    root = {};
    if (!seal(window, 'webkit', root)) return;
  }
  var handlers = root.messageHandlers;
  if (!handlers || typeof handlers !== 'object') {
    handlers = {};
    if (!seal(root, 'messageHandlers', handlers)) return;
  }
  names.forEach(function (name) {
    var handler = Object.freeze({
      postMessage: function (body) {
        var text = stringify(body === undefined ? null : body);
        if (text === undefined) text = 'null';
        dispatch.call(frameWindow, new Event('@EVENT@', { detail: name + '\n' + text }));
      }
    });
    seal(handlers, name, handler);
  });
})();)JS";
  nlohmann::json names = handlerNames;
  // Dumping the names as a JSON array makes each one a quoted string literal in the script.
  script = replaceAll(std::move(script), "@NAMES@", names.dump());
  return replaceAll(std::move(script), "@EVENT@", kEventName);
}

std::optional<ScriptMessage> ScriptMessageRelay::parse(std::string_view relayedJSON) {
  // Both texts come from the page: each must be exactly one document, all of its bytes (a
  // NUL byte and anything after it included), and not nested without end.
  nlohmann::json outer;
  try {
    outer = StrictJSON::parse(relayedJSON);
  } catch (const StrictJSON::Error&) {
    return std::nullopt;
  }
  // The outer document must be an object with string name, body and origin and a boolean main, as
  // the relay builds it.
  if (!outer.is_object()) return std::nullopt;
  auto name = outer.find("name");
  auto body = outer.find("body");
  auto origin = outer.find("origin");
  auto main = outer.find("main");
  if (name == outer.end() || !name->is_string() || body == outer.end() || !body->is_string() ||
      origin == outer.end() || !origin->is_string() || main == outer.end() || !main->is_boolean()) {
    return std::nullopt;
  }
  nlohmann::json parsedBody;
  try {
    // body is itself JSON text, parsed under the same strict rules.
    parsedBody = StrictJSON::parse(body->get_ref<const std::string&>());
  } catch (const StrictJSON::Error&) {
    return std::nullopt;
  }

  ScriptMessage message;
  message.name = name->get<std::string>();
  message.body = std::move(parsedBody);
  message.frameOrigin = origin->get<std::string>();
  message.isMainFrame = main->get<bool>();
  if (auto url = URL::parse(message.frameOrigin)) {
    if (auto host = url->host(); host && !host->empty()) {
      // Bytes are cast to unsigned char before tolower, since a negative char is outside its
      // domain.
      for (char& c : *host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      message.frameOriginHost = std::move(*host);
    }
  }
  return message;
}

}  // namespace nb
