#pragma once

#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"

namespace nb {

// What started a navigation.
enum class NavigationType {
  linkActivated,
  formSubmitted,
  backForward,
  reload,
  formResubmitted,
  other
};

// Modifier keys held while a navigation was started by the user (a bit set).
enum NavigationModifier : unsigned {
  navigationModifierShift = 1u << 0,
  navigationModifierControl = 1u << 2,
  navigationModifierAlt = 1u << 3,
  navigationModifierSuper = 1u << 26,
};

// A navigation the page or the user asks for, as plain values.
//
// The engine does not say which frame started a navigation, nor whether an ordinary
// navigation targets the main frame or a sub-frame; decisions that need a frame's origin use
// the view's current page (WebView::url()).
struct NavigationAction {
  // The request's address; none when the engine hands one that does not parse.
  std::optional<URL> url;
  // The request's address exactly as the engine gave it ("" when it has none), so that
  // "about:blank" and unparseable addresses can still be told apart.
  std::string urlText;
  NavigationType navigationType = NavigationType::other;
  // True when there is no target frame: the page asks for a new window (window.open, a link
  // with target="_blank"). Such actions reach UIDelegate::createWebView.
  bool targetsNewWindow = false;
  // The name of the target frame or window when the page gave one ("_blank" or a name).
  std::optional<std::string> targetFrameName;
  // The link asks to be saved rather than shown (<a download>).
  bool shouldPerformDownload = false;
  bool isUserGesture = false;
  bool isRedirect = false;
  // Mouse button that started the navigation: 0 none, 1 primary, 2 middle, 3 secondary.
  unsigned mouseButton = 0;
  // NavigationModifier bits.
  unsigned modifiers = 0;
};

}  // namespace nb
