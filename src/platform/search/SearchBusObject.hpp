#pragma once

#include <string>

#include "platform/bus/BusObject.hpp"
#include "platform/search/SearchActivation.hpp"

namespace nb {

class SearchableIndex;

// One search interface exported at an object path of a connection, for as long as the object
// lives: the desktop's search (GNOME Shell, KRunner) calls its methods and the interface's own
// class answers each call from the index. Holds a reference on the connection.
class SearchBusObject {
 public:
  virtual ~SearchBusObject() = default;
  SearchBusObject(const SearchBusObject&) = delete;
  SearchBusObject& operator=(const SearchBusObject&) = delete;

  const std::string& objectPath() const { return object_.objectPath(); }

 protected:
  // `methodsXml` gives the introspection of the methods of `interfaceName`. Throws
  // std::runtime_error ("<what> not registered: …") when the object cannot be registered at
  // `objectPath`. Calls come from the thread's main loop, so never while the interface's class
  // is being made or destroyed; the object leaves the bus before the index, activation and
  // icon name go.
  SearchBusObject(GDBusConnection* connection, std::string objectPath, const char* interfaceName,
                  const char* methodsXml, const std::string& what, SearchableIndex& index,
                  SearchActivation activation, std::string fallbackIconName);

  // Answers one call of a method of the interface.
  virtual void handleMethodCall(const std::string& method, GVariant* parameters,
                                GDBusMethodInvocation* invocation) = 0;

  // Answers a call whose first argument is a result's identifier by activating that result
  // (after the reply, so the caller is never kept waiting on the activation).
  void activateResult(GVariant* parameters, GDBusMethodInvocation* invocation) const;
  // Answers a call of a method the interface does not have.
  static void rejectUnknownMethod(GDBusMethodInvocation* invocation, const std::string& method);

  SearchableIndex& index_;
  SearchActivation activation_;
  std::string fallbackIconName_;

 private:
  // Last: it leaves the bus first.
  BusObject object_;
};

}  // namespace nb
