#pragma once

#include <string>

#include "platform/search/SearchActivation.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GVariant GVariant;

namespace nb {

class SearchableIndex;

// KDE's runner interface (org.kde.krunner1) on the application's connection: KRunner and the
// Plasma search send what the user typed and show the index's matching items; running one
// activates it. Registered for as long as the object lives.
class KRunnerRunner {
 public:
  static constexpr const char* interfaceName = "org.kde.krunner1";

  // Throws std::runtime_error when the object cannot be registered at `objectPath`.
  KRunnerRunner(GDBusConnection* connection, std::string objectPath, SearchableIndex& index,
                SearchActivation activation, std::string fallbackIconName);
  ~KRunnerRunner();
  KRunnerRunner(const KRunnerRunner&) = delete;
  KRunnerRunner& operator=(const KRunnerRunner&) = delete;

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
