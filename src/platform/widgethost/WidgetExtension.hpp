#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/widgethost/WidgetBundle.hpp"

namespace nb {

// A widget extension library loaded with dlopen through its one entry point. The library
// stays mapped for the life of the process (its views' code may still run during teardown).
class WidgetExtension {
 public:
  // Why a library cannot be used: missing, not loadable, no entry point, another interface
  // version, no bundle. The message names the path and the reason.
  class LoadError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Throws LoadError.
  static std::unique_ptr<WidgetExtension> load(const std::string& path);

  ~WidgetExtension();
  WidgetExtension(const WidgetExtension&) = delete;
  WidgetExtension& operator=(const WidgetExtension&) = delete;

  const std::string& path() const { return path_; }
  const WidgetBundle& bundle() const { return *bundle_; }
  // The widget of `kind`, or nullptr.
  std::shared_ptr<const WidgetConfiguration> widget(const std::string& kind) const;
  const std::vector<std::shared_ptr<const WidgetConfiguration>>& widgets() const {
    return widgets_;
  }

 private:
  struct Handle;
  WidgetExtension(std::string path, std::unique_ptr<Handle> handle, const WidgetBundle* bundle);

  std::string path_;
  std::unique_ptr<Handle> handle_;
  const WidgetBundle* bundle_;
  std::vector<std::shared_ptr<const WidgetConfiguration>> widgets_;
};

}  // namespace nb
