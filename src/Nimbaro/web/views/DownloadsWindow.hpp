#pragma once

#include <memory>

namespace Gtk {
class Window;
}

namespace nb {

class DownloadsInProgress;

// The small window that shows the downloads running longer than a moment: for each its name,
// a progress bar with how far it is ("12.5 MB of 40.0 MB") and a Cancel button, which the
// keyboard reaches with Tab and a screen reader names "Cancel download of NAME". It stands
// over the application's active window while there is something to show and closes when the
// last download ends. Closing it by hand hides it until the next download.
class DownloadsWindow {
 public:
  static constexpr const char* title = "Downloads";

  // Shows the list's downloads from now on (once per list; later calls do nothing); nothing
  // without an initialised toolkit.
  static void follow(DownloadsInProgress& list);
  // The window following `list`, while it is on screen (tests).
  static DownloadsWindow* current(DownloadsInProgress& list);

  explicit DownloadsWindow(DownloadsInProgress& list);
  ~DownloadsWindow();
  DownloadsWindow(const DownloadsWindow&) = delete;
  DownloadsWindow& operator=(const DownloadsWindow&) = delete;

  bool isShown() const;
  Gtk::Window& window();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
