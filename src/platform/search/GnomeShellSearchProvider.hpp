#pragma once

#include <string>

#include "platform/search/SearchActivation.hpp"
#include "platform/search/SearchBusObject.hpp"

namespace nb {

// GNOME Shell's search-provider interface (org.gnome.Shell.SearchProvider2) on the
// application's connection: the shell sends what the user types and shows the index's
// matching items; choosing one activates it. Registered for as long as the object lives.
class GnomeShellSearchProvider final : public SearchBusObject {
 public:
  static constexpr const char* interfaceName = "org.gnome.Shell.SearchProvider2";

  // Throws std::runtime_error when the object cannot be registered at `objectPath`.
  GnomeShellSearchProvider(GDBusConnection* connection, std::string objectPath,
                           SearchableIndex& index, SearchActivation activation,
                           std::string fallbackIconName);

 private:
  void handleMethodCall(const std::string& method, GVariant* parameters,
                        GDBusMethodInvocation* invocation) override;
};

}  // namespace nb
