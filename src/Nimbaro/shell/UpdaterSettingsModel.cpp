/*
 * Keeps the Updates pane's toggle state and builds its texts. The two setters pass a changed flag
 * on to the updater, which is held by reference and must outlive the model. Static helpers read
 * bundle info to form the version and feed host, choose the schedule caption, format the
 * last-check date with ICU and turn the manual-check caption into Pango markup.
 */
#include "Nimbaro/shell/UpdaterSettingsModel.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/MarkupEscaping.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/updater/Updater.hpp"

namespace nb {

UpdaterSettingsModel::UpdaterSettingsModel(Updater& updater, bool automaticallyChecksForUpdates,
                                           bool automaticallyDownloadsUpdates)
    : updater_(updater),
      checks_(automaticallyChecksForUpdates),
      downloads_(automaticallyDownloadsUpdates) {}

void UpdaterSettingsModel::setAutomaticallyChecksForUpdates(bool on) {
  if (on == checks_) return;
  checks_ = on;
  updater_.setAutomaticallyChecksForUpdates(on);
}

void UpdaterSettingsModel::setAutomaticallyDownloadsUpdates(bool on) {
  if (on == downloads_) return;
  downloads_ = on;
  updater_.setAutomaticallyDownloadsUpdates(on);
}

void UpdaterSettingsModel::checkForUpdates() {
  // A build without the in-app updater leaves the updater alone even if the button is pressed.
  if (inAppUpdates()) updater_.checkForUpdates();
}

std::string UpdaterSettingsModel::lastCheckedText() const {
  return lastCheckedText(updater_.lastUpdateCheckDate());
}

// For example, short version "2.1" and build "340" give "2.1 (build 340)".
std::string UpdaterSettingsModel::versionString(const BundleInfo& info) {
  return info.string("CFBundleShortVersionString").value_or("?") + " (build " +
         info.string("CFBundleVersion").value_or("?") + ")";
}

// Each step falls back to the same text: no SUFeedURL entry, an address that does not parse, or
// one without a host or with an empty host.
std::string UpdaterSettingsModel::feedDescription(const BundleInfo& info) {
  const std::optional<std::string> text = info.string("SUFeedURL");
  if (!text) return feedFallback;
  const std::optional<URL> url = URL::parse(*text);
  if (!url) return feedFallback;
  const std::optional<std::string> host = url->host();
  if (!host || host->empty()) return feedFallback;
  return *host;
}

bool UpdaterSettingsModel::inAppUpdates() {
  return Bundle::main().settings().inAppUpdater;
}

std::string UpdaterSettingsModel::scheduleCaption(const BundleInfo& info) {
  if (!inAppUpdates()) return packageManagedCaption;
  return std::string(updaterName) + " checks " + feedDescription(info) +
         " roughly every hour while the app is running and prompts you when a new build is "
         "available.";
}

std::string UpdaterSettingsModel::lastCheckedText(const std::optional<Date>& date,
                                                  const std::string& locale,
                                                  const std::string& timeZone) {
  if (!date) return neverChecked;
  // An empty locale name means ICU's default locale; any other name is handed to ICU as is.
  const icu::Locale loc =
      locale.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(locale.c_str());
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, loc));
  // If ICU cannot make a formatter, the date's ISO 8601 text is shown rather than nothing.
  if (!format) return date->iso8601();
  if (!timeZone.empty()) {
    // The formatter adopts and owns the created zone; with no zone named it keeps ICU's default
    // zone.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
  }
  icu::UnicodeString out;
  // ICU dates are milliseconds since the epoch, hence the seconds times 1000.
  format->format(date->timeIntervalSince1970() * 1000.0, out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

std::string UpdaterSettingsModel::manualCheckCaptionPangoMarkup() {
  // "**" opens and closes bold; the text between is escaped.
  const std::string_view source = manualCheckCaptionMarkup;
  std::string out;
  bool bold = false;
  std::size_t start = 0;
  // Each "**" toggles bold. "a**b**c" yields escaped "a", "<b>", "b", "</b>", and then the tail
  // "c" after the loop.
  for (std::size_t mark; (mark = source.find("**", start)) != std::string_view::npos;
       start = mark + 2) {
    out += markup::escaped(source.substr(start, mark - start));
    out += bold ? "</b>" : "<b>";
    bold = !bold;
  }
  out += markup::escaped(source.substr(start));
  // An unmatched "**" would leave a bold tag open, so it is closed here to keep the markup
  // well-formed.
  if (bold) out += "</b>";
  return out;
}

}  // namespace nb
