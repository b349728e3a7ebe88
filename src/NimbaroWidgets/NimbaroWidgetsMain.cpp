// The extension library's one exported function: the widget host finds it by name and takes
// the bundle from it. Everything else in the library stays hidden.
#include "NimbaroWidgets/NimbaroWidgetsBundle.hpp"

extern "C" __attribute__((visibility("default"))) nb::WidgetExtensionEntry
nb_widget_extension_main() {
  static const nb::NimbaroWidgetsBundle bundle;
  return nb::WidgetExtensionEntry{nb::kWidgetExtensionInterfaceVersion, &bundle};
}
