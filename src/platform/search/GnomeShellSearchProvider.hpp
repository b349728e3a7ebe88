#pragma once

#include <string>

#include "platform/search/SearchActivation.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GVariant GVariant;

namespace nb {

class SearchableIndex;

// GNOME Shell's search-provider interface (org.gnome.Shell.SearchProvider2) on the
// application's connection: the shell sends what the user types and shows the index's
// matching items; choosing one activates it. Registered for as long as the object lives.
class GnomeShellSearchProvider {
 public:
  static constexpr const char* interfaceName = "org.gnome.Shell.SearchProvider2";

  // Throws std::runtime_error when the object cannot be registered at `objectPath`.
  GnomeShellSearchProvider(GDBusConnection* connection, std::string objectPath,
                           SearchableIndex& index, SearchActivation activation,
                           std::string fallbackIconName);
  ~GnomeShellSearchProvider();
  GnomeShellSearchProvider(const GnomeShellSearchProvider&) = delete;
  GnomeShellSearchProvider& operator=(const GnomeShellSearchProvider&) = delete;

  const std::string& objectPath() const { return objectPath_; }

 private:
  static void handleMethodCall(GDBusConnection*, const char*, const char*, const char*,
                               const char* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, void* self);

  GDBusConnection* connection_;
  std::string objectPath_;
  SearchableIndex& index_;
  SearchActivation activation_;
  std::string fallbackIconName_;
  unsigned registration_ = 0;
};

}  // namespace nb
