#pragma once

#include <memory>

#include "platform/web/UserContentController.hpp"
#include "platform/web/WebsiteDataStore.hpp"

namespace nb {

// What a web view is made with. Views made from one configuration share its user content
// controller (scripts and message handlers) and its website data store. Set the fields before
// making a view; the user content controller may still change later.
struct WebViewConfiguration {
  // Which kind of page the view asks servers for. This engine always presents itself and
  // lays pages out as a desktop browser; the value is kept so callers can state the intent.
  enum class ContentMode { recommended, desktop, mobile };

  static std::shared_ptr<WebViewConfiguration> make() {
    return std::make_shared<WebViewConfiguration>();
  }

  std::shared_ptr<WebsiteDataStore> websiteDataStore = WebsiteDataStore::defaultDataStore();
  std::shared_ptr<UserContentController> userContentController =
      std::make_shared<UserContentController>();
  ContentMode preferredContentMode = ContentMode::recommended;
  // Lets page elements go full screen (the Fullscreen API, videos' full-screen button).
  bool elementFullscreenEnabled = false;
};

}  // namespace nb
