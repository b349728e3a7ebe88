#pragma once

#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
typedef struct _GError GError;
typedef struct _GVariant GVariant;

namespace nb {

// One object exported at a path of a bus connection for as long as this lives: its interface
// comes from introspection XML, and each call of one of its methods and each read of one of
// its properties goes to the functions given. Holds a reference on the connection. Calls come
// from the main context of the thread that made the object, never once it is destroyed.
class BusObject {
 public:
  // Answers one call of a method of the interface (through the invocation).
  using MethodCall = std::function<void(const std::string& method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation)>;
  // The value of one property of the interface; null, with `error` set, for one it cannot give.
  using PropertyRead = std::function<GVariant*(const std::string& property, GError** error)>;

  // `introspectionXml`: a node whose first interface is the one exported. Without
  // `propertyRead` the bus itself answers reads of properties (the interface has none). Throws
  // std::runtime_error ("<what> not registered: …") when the object cannot be registered at
  // `objectPath`.
  BusObject(GDBusConnection* connection, std::string objectPath, const char* introspectionXml,
            const std::string& what, MethodCall methodCall, PropertyRead propertyRead = {});
  ~BusObject();
  BusObject(const BusObject&) = delete;
  BusObject& operator=(const BusObject&) = delete;

  const std::string& objectPath() const { return objectPath_; }

  // Sends a signal of the interface from the object to every peer that listens. Takes
  // `parameters` (floating, or null for none).
  void emitSignal(const char* signal, GVariant* parameters) const;

 private:
  static void methodCallTrampoline(GDBusConnection*, const char*, const char*, const char*,
                                   const char* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, void* self);
  static GVariant* propertyReadTrampoline(GDBusConnection*, const char*, const char*, const char*,
                                          const char* property, GError** error, void* self);

  GDBusConnection* connection_;
  std::string objectPath_;
  MethodCall methodCall_;
  PropertyRead propertyRead_;
  GDBusNodeInfo* node_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace nb
