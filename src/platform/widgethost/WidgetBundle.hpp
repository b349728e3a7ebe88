#pragma once

#include <memory>
#include <vector>

#include "platform/widgethost/WidgetConfiguration.hpp"

namespace nb {

// The widgets an extension offers, in the order it lists them.
class WidgetBundle {
 public:
  virtual ~WidgetBundle() = default;
  virtual std::vector<std::shared_ptr<const WidgetConfiguration>> widgets() const = 0;
};

// The one entry point of a widget extension library: a C function of this name and type
// that hands the host its bundle. The host checks the interface version before it uses the
// bundle, so a library built for another version is refused instead of misread.
inline constexpr const char* kWidgetExtensionEntryName = "nb_widget_extension_main";
inline constexpr int kWidgetExtensionInterfaceVersion = 1;

struct WidgetExtensionEntry {
  int interfaceVersion;
  const WidgetBundle* bundle;  // owned by the library, alive while it is loaded
};

extern "C" {
using WidgetExtensionMainFunction = WidgetExtensionEntry (*)();
}

}  // namespace nb
