/*
 * Builds the --help and --version texts from the main bundle's build settings and the storage
 * paths of this run. The usage block is fixed text. Each storage entry is appended through one
 * formatting helper, with its path taken from a defaults suite or from the default website data
 * store.
 */
#include "Nimbaro/shell/CommandLineHelp.hpp"

#include <optional>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/web/WebsiteDataStore.hpp"

namespace nb {

namespace {

// Formats one entry as the label on a two-space indent and the path on the next line at six
// spaces; with no path it prints a note that the data is kept for this run only.
std::string line(const std::string& what, const std::optional<std::string>& where) {
  return "  " + what + "\n      " + where.value_or("(no home folder: kept for this run only)") +
         "\n";
}

}  // namespace

std::string CommandLineHelp::versionText() {
  const BuildSettings& settings = Bundle::main().settings();
  return "nimbaro " + settings.shortVersion + " (build " + settings.buildVersion + ")\n";
}

std::string CommandLineHelp::text() {
  const Bundle& bundle = Bundle::main();
  const std::string& id = bundle.bundleIdentifier();
  const auto website = WebsiteDataStore::defaultDataStore();
  std::string out =
      "Usage:\n"
      "  nimbaro [LINK...]\n"
      "      Opens Nimbaro, or brings the running Nimbaro to the front. Links of its own\n"
      "      scheme, such as nimbaro://stock-detail?ticker=NVDA, open their page in the main\n"
      "      window.\n"
      "  nimbaro --deliver-notification FILE\n"
      "      Hands a pushed notification's JSON payload to the running Nimbaro, which shows it\n"
      "      on the desktop. Exit status: 0 shown; 1 not delivered (Nimbaro is not running,\n"
      "      the file cannot be read); 2 payload refused; 3 delivered but not shown (the\n"
      "      reason is printed: notifications not allowed, or silenced while Nimbaro is in\n"
      "      front).\n"
      "  nimbaro --toggle-ask-nb\n"
      "      Shows or hides the Ask NB launcher of the running Nimbaro, as its global hotkey\n"
      "      does: bind it to a key in your desktop's keyboard settings where the hotkey is\n"
      "      not available.\n"
      "  nimbaro --help\n"
      "      Shows this text.\n"
      "  nimbaro --version\n"
      "      Shows the version.\n"
      "\n"
      "Where this run keeps its settings and data:\n";
  // The settings database is keyed by the app-group identifier, while the next two use the bundle
  // identifier, the search entries with ".search" appended to it.
  out += line("Settings and workspaces:", DefaultsSuite::databasePath(bundle.appGroupIdentifier()));
  out += line("Answers to the notification and speech questions, update checks:",
              DefaultsSuite::databasePath(id));
  out += line("Entries for the desktop's search:", DefaultsSuite::databasePath(id + ".search"));
  // Sign-in data and caches both come from the default website data store, which gives its data
  // folder and its cache folder separately.
  out += line("Sign-in and website data:", website->dataDirectory());
  out += line("Website caches:", website->cacheDirectory());
  out +=
      "These follow XDG_DATA_HOME and XDG_CACHE_HOME (~/.local/share and ~/.cache when unset);\n"
      "Nimbaro keeps none of its settings under XDG_CONFIG_HOME.\n";
  return out;
}

}  // namespace nb
