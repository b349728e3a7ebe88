#pragma once

#include <string>

#include "platform/search/SearchActivation.hpp"
#include "platform/search/SearchBusObject.hpp"

namespace nb {

// KDE's runner interface (org.kde.krunner1) on the application's connection: KRunner and the
// Plasma search send what the user typed and show the index's matching items; running one
// activates it. Registered for as long as the object lives.
class KRunnerRunner final : public SearchBusObject {
 public:
  static constexpr const char* interfaceName = "org.kde.krunner1";

  // Throws std::runtime_error when the object cannot be registered at `objectPath`.
  KRunnerRunner(GDBusConnection* connection, std::string objectPath, SearchableIndex& index,
                SearchActivation activation, std::string fallbackIconName);

 private:
  void handleMethodCall(const std::string& method, GVariant* parameters,
                        GDBusMethodInvocation* invocation) override;
};

}  // namespace nb
