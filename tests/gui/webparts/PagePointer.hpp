#pragma once

// A user's real click on an element of a page in an engine view: the pointer of the test's
// display moves there and clicks, so the engine sees a user's action (a script's click()
// is none).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/web/WebKitView.hpp"
#include "platform/web/WebView.hpp"
#include "support/GuiTest.hpp"
#include "support/XScreen.hpp"

namespace nb::test {

// The middle of the first element matching `selector`, in the view's coordinates; none when
// there is no such element or the script did not answer.
inline std::optional<std::pair<double, double>> elementMiddle(WebView& view,
                                                              const std::string& selector) {
  auto out = std::make_shared<std::optional<std::string>>();
  auto done = std::make_shared<bool>(false);
  view.evaluateJavaScript(
      "(function () { var e = document.querySelector(" + nlohmann::json(selector).dump() +
          "); if (!e) return ''; e.scrollIntoView(); var r = e.getBoundingClientRect();"
          " return JSON.stringify([r.left + r.width / 2, r.top + r.height / 2]); })()",
      [out, done](std::optional<JSValue> value, std::optional<std::string> error) {
        if (!error && value && value->isString()) *out = *value->asString();
        *done = true;
      });
  if (!GuiTest::runMainLoopUntil([&] { return *done; }, std::chrono::seconds(10)))
    return std::nullopt;
  if (!*out || (*out)->empty()) return std::nullopt;
  auto point = nlohmann::json::parse(**out, nullptr, false);
  if (!point.is_array() || point.size() != 2) return std::nullopt;
  return std::make_pair(point[0].get<double>(), point[1].get<double>());
}

// Clicks the element with the real pointer; fails the test when it is not on the screen.
inline void clickElement(WebView& view, const std::string& selector) {
  auto middle = elementMiddle(view, selector);
  ASSERT_TRUE(middle) << "no element " << selector;
  const double zoom = view.magnification();
  auto point = screenPoint(WebKitView::widget(view), middle->first * zoom, middle->second * zoom);
  ASSERT_TRUE(point) << selector << " is not on the screen";
  clickAt(*point);
}

}  // namespace nb::test
