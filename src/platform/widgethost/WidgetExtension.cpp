/*
 * Loads a widget extension library with dlopen, finds its entry function, checks the interface
 * version and the bundle, and wraps the library handle, the bundle and the bundle's widget list in
 * a WidgetExtension. Each failed step in load throws LoadError, and the handle's destructor then
 * drops the library reference.
 */
#include "platform/widgethost/WidgetExtension.hpp"

#include <dlfcn.h>

#include <filesystem>

namespace nb {

// Owns the dlopen reference, so a LoadError thrown after dlopen closes the library again through
// the unique_ptr.
struct WidgetExtension::Handle {
  void* library = nullptr;
  ~Handle() {
    // RTLD_NODELETE keeps the code mapped; this only drops our reference.
    if (library != nullptr) dlclose(library);
  }
};

// widgets_ is taken once here, so widget() and widgets() see a fixed list; load checks that bundle
// is non-null before calling this.
WidgetExtension::WidgetExtension(std::string path, std::unique_ptr<Handle> handle,
                                 const WidgetBundle* bundle)
    : path_(std::move(path)),
      handle_(std::move(handle)),
      bundle_(bundle),
      widgets_(bundle->widgets()) {}

WidgetExtension::~WidgetExtension() = default;

std::unique_ptr<WidgetExtension> WidgetExtension::load(const std::string& path) {
  const std::string prefix = "The widget extension " + path + " cannot be used: ";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw LoadError(prefix + "no such file.");
  }
  auto handle = std::make_unique<Handle>();
  // Clears any earlier error, so the dlerror read after a failed dlopen reports this call.
  dlerror();
  // RTLD_NOW resolves every symbol now, so an unresolved one fails here rather than at a later
  // call.
  handle->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle->library == nullptr) {
    const char* why = dlerror();
    throw LoadError(prefix + (why ? why : "it could not be loaded."));
  }
  dlerror();
  void* symbol = dlsym(handle->library, kWidgetExtensionEntryName);
  if (symbol == nullptr) {
    throw LoadError(prefix + "it has no entry point " + kWidgetExtensionEntryName + ".");
  }
  auto main = reinterpret_cast<WidgetExtensionMainFunction>(symbol);
  // The entry is called before the version check; its bundle is used only after the version
  // matches.
  const WidgetExtensionEntry entry = main();
  if (entry.interfaceVersion != kWidgetExtensionInterfaceVersion) {
    throw LoadError(prefix + "it was built for widget interface version " +
                    std::to_string(entry.interfaceVersion) + ", this host speaks version " +
                    std::to_string(kWidgetExtensionInterfaceVersion) + ".");
  }
  if (entry.bundle == nullptr) throw LoadError(prefix + "it offers no widget bundle.");
  return std::unique_ptr<WidgetExtension>(
      new WidgetExtension(path, std::move(handle), entry.bundle));
}

std::shared_ptr<const WidgetConfiguration> WidgetExtension::widget(const std::string& kind) const {
  // Linear search in the bundle's order; with two widgets of the same kind, the first wins.
  for (const auto& w : widgets_) {
    if (w->kind() == kind) return w;
  }
  return nullptr;
}

}  // namespace nb
