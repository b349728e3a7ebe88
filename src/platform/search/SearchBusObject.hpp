#pragma once

#include <functional>
#include <string>

#include "platform/search/SearchActivation.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
typedef struct _GVariant GVariant;

namespace nb {

// One search interface exported at an object path of a connection, for as long as the object
// lives: the desktop's search (GNOME Shell, KRunner) calls its methods and `handler` answers
// each call. Holds a reference on the connection.
class SearchBusObject {
 public:
  using MethodHandler = std::function<void(const std::string& method, GVariant* parameters,
                                           GDBusMethodInvocation* invocation)>;

  // `introspectionXml` describes one interface. Throws std::runtime_error
  // ("<what> not registered: …") when the object cannot be registered at `objectPath`.
  SearchBusObject(GDBusConnection* connection, std::string objectPath, const char* introspectionXml,
                  const std::string& what, MethodHandler handler);
  ~SearchBusObject();
  SearchBusObject(const SearchBusObject&) = delete;
  SearchBusObject& operator=(const SearchBusObject&) = delete;

  const std::string& objectPath() const { return objectPath_; }

  // Answers a call whose first argument is a result's identifier by activating that result
  // (after the reply, so the caller is never kept waiting on the activation).
  static void activateResult(GVariant* parameters, GDBusMethodInvocation* invocation,
                             const SearchActivation& activation);
  // Answers a call of a method the interface does not have.
  static void rejectUnknownMethod(GDBusMethodInvocation* invocation, const std::string& method);

 private:
  static void dispatch(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, void* self);

  GDBusConnection* connection_;
  std::string objectPath_;
  MethodHandler handler_;
  GDBusNodeInfo* node_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace nb
