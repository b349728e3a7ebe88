#pragma once

#include <memory>
#include <string>

#include "platform/updater/Updater.hpp"

namespace nb {

// The application's updater with its windows, made once at launch. The default constructor
// reads the feed address and version from the build settings, keeps its settings in the
// standard defaults suite, downloads into $XDG_CACHE_HOME/<bundle id>/Updates and shows
// itself in GTK windows.
class Bundle;

class StandardUpdaterController {
 public:
  explicit StandardUpdaterController(bool startingUpdater = true);
  StandardUpdaterController(Updater::Configuration configuration, bool startingUpdater);

  // Starts the updater's schedule; harmless when it already runs. Nothing in a build without
  // the in-app updater (BuildSettings::inAppUpdater).
  void startUpdater();
  // The user-initiated check of the "Check for Updates…" command; nothing without the in-app
  // updater.
  void checkForUpdates();
  // Whether this build checks for its own updates (read from the bundle when made).
  bool inAppUpdates() const { return inAppUpdates_; }
  Updater& updater() { return *updater_; }

  static Updater::Configuration standardConfiguration();
  // The application's own User-Agent for the feed: "Nimbaro/3.0 (app.id; build 57)".
  static std::string userAgent(const Bundle& bundle);

 private:
  std::unique_ptr<Updater> updater_;
  bool inAppUpdates_ = true;
};

}  // namespace nb
