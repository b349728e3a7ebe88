#include "platform/updater/StandardUpdaterController.hpp"

#include <glib.h>

#include "platform/foundation/Bundle.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/updater/UpdaterWindow.hpp"

namespace nb {

std::string StandardUpdaterController::userAgent(const Bundle& bundle) {
  return "Nimbaro/" + bundle.infoValue("CFBundleShortVersionString").value_or("?") + " (" +
         bundle.infoValue("CFBundleIdentifier").value_or("?") + "; build " +
         bundle.infoValue("CFBundleVersion").value_or("?") + ")";
}

Updater::Configuration StandardUpdaterController::standardConfiguration() {
  const Bundle& bundle = Bundle::main();
  Updater::Configuration c;
  c.defaults = DefaultsSuite::standard();
  if (auto feed = bundle.infoValue("SUFeedURL")) c.feedURL = URL::parse(*feed);
  c.currentVersion =
      SoftwareVersion::parse(bundle.infoValue("CFBundleShortVersionString").value_or(""),
                             bundle.infoValue("CFBundleVersion").value_or(""));
  c.session = &URLSession::shared();
  c.downloadFolder =
      std::filesystem::path(g_get_user_cache_dir()) / bundle.bundleIdentifier() / "Updates";
  c.userDriver = std::make_shared<UpdaterWindow>();
  c.userAgent = userAgent(bundle);
  c.publicEDKey = bundle.infoValue("SUPublicEDKey").value_or("");
  return c;
}

StandardUpdaterController::StandardUpdaterController(bool startingUpdater)
    : StandardUpdaterController(standardConfiguration(), startingUpdater) {}

StandardUpdaterController::StandardUpdaterController(Updater::Configuration configuration,
                                                     bool startingUpdater)
    : updater_(std::make_unique<Updater>(std::move(configuration))),
      inAppUpdates_(Bundle::main().settings().inAppUpdater) {
  if (startingUpdater) startUpdater();
}

void StandardUpdaterController::startUpdater() {
  if (inAppUpdates_) updater_->start();
}

void StandardUpdaterController::checkForUpdates() {
  if (inAppUpdates_) updater_->checkForUpdates();
}

}  // namespace nb
