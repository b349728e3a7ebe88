/*
 * Builds the updater's configuration from the main bundle's build settings and wraps an Updater
 * whose scheduled start and user checks are gated by the build's in-app updater flag. The flag is
 * read once at construction, and the Updater is made either way; only the forwarding calls are
 * skipped when the flag is off.
 */
#include "platform/updater/StandardUpdaterController.hpp"

#include <glib.h>

#include "platform/foundation/Bundle.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/updater/UpdaterWindow.hpp"

namespace nb {

namespace {

// A build setting, or "?" where the build left it empty.
std::string orUnknown(const std::string& value) {
  return value.empty() ? "?" : value;
}

}  // namespace

std::string StandardUpdaterController::userAgent(const Bundle& bundle) {
  const BuildSettings& s = bundle.settings();
  // Empty settings become "?": short version "3.0", no identifier and build "57" give "Nimbaro/3.0
  // (?; build 57)".
  return "Nimbaro/" + orUnknown(s.shortVersion) + " (" + orUnknown(s.bundleIdentifier) +
         "; build " + orUnknown(s.buildVersion) + ")";
}

Updater::Configuration StandardUpdaterController::standardConfiguration() {
  const Bundle& bundle = Bundle::main();
  const BuildSettings& s = bundle.settings();
  Updater::Configuration c;
  c.defaults = DefaultsSuite::standard();
  // An empty feed setting leaves feedURL at its default.
  if (!s.updateFeedURL.empty()) c.feedURL = URL::parse(s.updateFeedURL);
  // A malformed version yields none, which is carried into the configuration as it is.
  c.currentVersion = SoftwareVersion::parse(s.shortVersion, s.buildVersion);
  c.session = &URLSession::shared();
  // g_get_user_cache_dir follows XDG_CACHE_HOME.
  c.downloadFolder =
      std::filesystem::path(g_get_user_cache_dir()) / bundle.bundleIdentifier() / "Updates";
  c.userDriver = std::make_shared<UpdaterWindow>();
  c.userAgent = userAgent(bundle);
  c.publicEDKey = s.updatePublicKey;
  return c;
}

StandardUpdaterController::StandardUpdaterController(bool startingUpdater)
    : StandardUpdaterController(standardConfiguration(), startingUpdater) {}

StandardUpdaterController::StandardUpdaterController(Updater::Configuration configuration,
                                                     bool startingUpdater)
    : updater_(std::make_unique<Updater>(std::move(configuration))),
      inAppUpdates_(Bundle::main().settings().inAppUpdater) {
  // Goes through startUpdater, so the in-app flag still applies.
  if (startingUpdater) startUpdater();
}

void StandardUpdaterController::startUpdater() {
  if (inAppUpdates_) updater_->start();
}

void StandardUpdaterController::checkForUpdates() {
  if (inAppUpdates_) updater_->checkForUpdates();
}

}  // namespace nb
