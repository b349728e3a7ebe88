#pragma once

#include <optional>
#include <string>

namespace nb {

// What a page asks to capture: its camera, its microphone, both, or the screen (a display,
// a window; getDisplayMedia).
enum class MediaCaptureType { microphone, camera, cameraAndMicrophone, display };

// A page asks for camera and/or microphone, or to capture the screen.
struct MediaCaptureRequest {
  MediaCaptureType type = MediaCaptureType::cameraAndMicrophone;
  // The requesting origin ("https://host[:port]"). The engine does not name the requesting
  // frame: this is the origin of the view's current main-frame page. A sub-frame of another
  // origin only ever gets the devices when that page delegated them to it (the frame's
  // allow="camera; microphone"), so the main page's origin is the one answerable for the
  // request. None when the page has no host (about:blank, data: pages).
  std::optional<std::string> origin;
};

enum class PermissionDecision { grant, deny };

}  // namespace nb
