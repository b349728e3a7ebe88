#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.hpp"

namespace nb {

class Updater;

// The Updates pane: the updater's two automatic flags, a check button and the version and
// last-check status. Its toggles start from the values it is given and write through to the
// updater; the status texts are read again whenever the pane is rebuilt.
class UpdaterSettingsView final : public View {
 public:
  UpdaterSettingsView(Updater& updater, bool automaticallyChecksForUpdates,
                      bool automaticallyDownloadsUpdates);
  ~UpdaterSettingsView() override;

  Gtk::Widget& widget() override;

  // "<short version> (build <build>)" of the main bundle.
  static std::string versionString();
  std::string lastCheckedText() const;
  // The feed's host name, or "the Nimbaro update feed".
  static std::string feedDescription();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
