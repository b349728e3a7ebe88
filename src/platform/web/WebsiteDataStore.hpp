#pragma once

#include <memory>
#include <optional>
#include <string>

namespace nb {

// Where web views keep cookies, local and session storage, caches and sign-in state. Every
// view using one store shares that data (one network session behind it).
class WebsiteDataStore {
 public:
  // The process-wide persistent store, kept across launches: data (cookies in a SQLite file,
  // storage, service workers) under $XDG_DATA_HOME/<bundle id>/website-data, caches under
  // $XDG_CACHE_HOME/<bundle id>/website-data. The folders are resolved on first use; when
  // one of them (or the bundle id's folder above it) is not this user's alone
  // (PrivateFolder), nothing is written there and the data live in memory.
  static std::shared_ptr<WebsiteDataStore> defaultDataStore();
  // A store that keeps everything in memory and forgets it when the last view using it goes.
  static std::shared_ptr<WebsiteDataStore> nonPersistentDataStore();
  // A persistent store in folders of its own (tests, separate profiles).
  static std::shared_ptr<WebsiteDataStore> persistentDataStore(std::string dataDirectory,
                                                               std::string cacheDirectory);

  ~WebsiteDataStore();
  WebsiteDataStore(const WebsiteDataStore&) = delete;
  WebsiteDataStore& operator=(const WebsiteDataStore&) = delete;

  bool isPersistent() const { return dataDirectory_.has_value(); }
  const std::optional<std::string>& dataDirectory() const { return dataDirectory_; }
  const std::optional<std::string>& cacheDirectory() const { return cacheDirectory_; }
  // The cookie database inside dataDirectory(), when persistent.
  std::optional<std::string> cookieFile() const;

  // The engine's session object (a WebKitNetworkSession*), created on first call. For the
  // engine's views only.
  void* engineSession();

 private:
  WebsiteDataStore(std::optional<std::string> dataDirectory,
                   std::optional<std::string> cacheDirectory);

  struct Engine;
  std::optional<std::string> dataDirectory_;
  std::optional<std::string> cacheDirectory_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace nb
