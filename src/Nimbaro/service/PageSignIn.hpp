#pragma once

namespace nb {

// The dashboard page signing in or out, as the page bridge's token pushes tell the service
// client: a token where the client's cache had none, or none where it had one. Refreshed
// tokens of the same sign-in are not news.
struct PageSignIn {
  // Posted on the application's notification centre; object: bool, whether signed in now.
  static constexpr const char* didChangeNotification = "PageSignInDidChange";
};

}  // namespace nb
