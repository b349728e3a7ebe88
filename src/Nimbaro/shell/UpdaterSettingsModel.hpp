#pragma once

#include <optional>
#include <string>

#include "Nimbaro/shell/BundleInfo.hpp"
#include "platform/foundation/Date.hpp"

namespace nb {

class Updater;

// What the Updates pane shows and does, without the toolkit: its texts and its two toggles.
// The toggles show the updater's flags as they were when the pane was made; each toggle
// writes only its own flag, and only when its value changes.
class UpdaterSettingsModel {
 public:
  static constexpr const char* updaterName = "Nimbaro Updater";
  static constexpr const char* neverChecked = "Never (will check shortly after launch)";
  static constexpr const char* feedFallback = "the Nimbaro update feed";
  static constexpr const char* manualCheckCaptionMarkup =
      "Bypasses the once-per-hour schedule. Same path as **Nimbaro → Check for Updates…** in the "
      "menu bar.";

  // The schedule caption of a build without the in-app updater (a package's).
  static constexpr const char* packageManagedCaption =
      "This Nimbaro came with your system's packages: your package manager checks for, "
      "downloads and installs its updates, so Nimbaro does not check for updates itself.";

  UpdaterSettingsModel(Updater& updater, bool automaticallyChecksForUpdates,
                       bool automaticallyDownloadsUpdates);

  bool automaticallyChecksForUpdates() const { return checks_; }
  bool automaticallyDownloadsUpdates() const { return downloads_; }
  // The download toggle can be used only while automatic checks are on.
  bool downloadToggleEnabled() const { return checks_; }
  void setAutomaticallyChecksForUpdates(bool on);
  void setAutomaticallyDownloadsUpdates(bool on);
  // The "Check for Updates Now" button.
  void checkForUpdates();

  std::string lastCheckedText() const;
  Updater& updater() { return updater_; }

  // "<short version> (build <build>)", "?" for a part that is missing or not text.
  static std::string versionString(const BundleInfo& info);
  // The host of the feed address, or the fallback text.
  static std::string feedDescription(const BundleInfo& info);
  // The schedule caption under the toggles; packageManagedCaption without the in-app updater.
  static std::string scheduleCaption(const BundleInfo& info);
  // Whether this build has the in-app updater: without it the toggles and the check button
  // cannot be used.
  static bool inAppUpdates();
  // The medium date and short time of `date` in `locale` and `timeZone` (the user's when
  // empty); the never-checked text without a date.
  static std::string lastCheckedText(const std::optional<Date>& date,
                                     const std::string& locale = {},
                                     const std::string& timeZone = {});
  // The manual-check caption as Pango markup: the part between "**" in bold, the rest escaped.
  static std::string manualCheckCaptionPangoMarkup();

 private:
  Updater& updater_;
  bool checks_;
  bool downloads_;
};

}  // namespace nb
