#pragma once

#include <memory>

#include "platform/updater/UpdateUserDriver.hpp"

namespace nb {

// The updater's progress and result window: one small window whose text and buttons follow
// the updater's state. The window is made on first use and hidden when closed.
class UpdaterWindow final : public UpdateUserDriver {
 public:
  UpdaterWindow();
  ~UpdaterWindow() override;

  void showCheckInProgress(std::function<void()> cancel) override;
  void showUpToDate(const SoftwareVersion& current) override;
  void showUpdateFound(const UpdateItem& item, const SoftwareVersion& current,
                       std::function<void()> download) override;
  void showUpdateNotInstallable(const UpdateItem& item, const SoftwareVersion& current,
                                const std::string& reason) override;
  void showDownloadInProgress(const UpdateItem& item, std::function<void()> cancel) override;
  void showDownloaded(const UpdateItem& item, const std::string& path) override;
  void showError(const std::string& message) override;
  void dismiss() override;

  // What the window says under a release this build cannot install.
  static std::string notInstallableText(const std::string& reason);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
