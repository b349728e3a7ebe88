/*
 * Builds website data stores and lazily creates the WebKit network session behind each one. A
 * store made with folders is persistent, and one made without them keeps its data in memory.
 * engineSession makes the session on its first call and keeps it in engine_. It makes an ephemeral
 * session when the store has no folders or when either folder fails its check. Otherwise it makes
 * a session on the two folders, with cookies stored in a SQLite file inside the data folder.
 */
#include "platform/web/WebsiteDataStore.hpp"

#include <webkit/webkit.h>

#include <filesystem>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/PrivateFolder.hpp"
#include "platform/web/GObjectPtr.hpp"

namespace nb {

struct WebsiteDataStore::Engine {
  GObjectPtr<WebKitNetworkSession> session;
};

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::defaultDataStore() {
  // A function-local static is initialised once, even when several threads make the first call
  // together, so every caller shares this one store and its session.
  static std::shared_ptr<WebsiteDataStore> store = [] {
    const std::string folder = Bundle::main().bundleIdentifier();
    auto data = std::filesystem::path(g_get_user_data_dir()) / folder / "website-data";
    auto cache = std::filesystem::path(g_get_user_cache_dir()) / folder / "website-data";
    return persistentDataStore(data.string(), cache.string());
  }();
  return store;
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::nonPersistentDataStore() {
  // The constructor is private, so std::make_shared cannot reach it and the shared pointer is
  // built from new.
  return std::shared_ptr<WebsiteDataStore>(new WebsiteDataStore(std::nullopt, std::nullopt));
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::persistentDataStore(
    std::string dataDirectory, std::string cacheDirectory) {
  return std::shared_ptr<WebsiteDataStore>(
      new WebsiteDataStore(std::move(dataDirectory), std::move(cacheDirectory)));
}

WebsiteDataStore::WebsiteDataStore(std::optional<std::string> dataDirectory,
                                   std::optional<std::string> cacheDirectory)
    : dataDirectory_(std::move(dataDirectory)),
      cacheDirectory_(std::move(cacheDirectory)),
      engine_(std::make_unique<Engine>()) {}

WebsiteDataStore::~WebsiteDataStore() = default;

std::optional<std::string> WebsiteDataStore::cookieFile() const {
  // A store without a data folder has no cookie file. For example, the store from
  // nonPersistentDataStore.
  if (!dataDirectory_) return std::nullopt;
  // For a data folder "/d" this gives "/d/cookies.sqlite".
  return (std::filesystem::path(*dataDirectory_) / "cookies.sqlite").string();
}

void* WebsiteDataStore::engineSession() {
  // Once a session exists it is returned as is, so a folder that becomes usable later does not
  // change an ephemeral session already made.
  if (engine_->session) return engine_->session.get();
  if (!isPersistent()) {
    engine_->session =
        GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    return engine_->session.get();
  }
  // Private folders: they hold sign-in cookies and tokens. The store's folder and the
  // application's own folder above it are this user's alone, or nothing is written there:
  // the views then keep their data in memory, until the process ends.
  const bool dataUsable = !PrivateFolder::ensureOrReport(*dataDirectory_, 2);
  // Both folders are checked, even when the data folder has already failed, so each problem is
  // reported. cacheDirectory_ has a value here because persistentDataStore always sets both
  // folders.
  const bool cacheUsable = !PrivateFolder::ensureOrReport(*cacheDirectory_, 2);
  if (!dataUsable || !cacheUsable) {
    engine_->session =
        GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    return engine_->session.get();
  }
  engine_->session = GObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(dataDirectory_->c_str(), cacheDirectory_->c_str()));
  // cookieFile() has a value here because this store is persistent. Without this call the
  // session's cookies would not be kept in that file.
  WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(engine_->session.get());
  webkit_cookie_manager_set_persistent_storage(cookies, cookieFile()->c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return engine_->session.get();
}

}  // namespace nb
