#pragma once

#include <functional>
#include <string>

#include "platform/updater/SoftwareVersion.hpp"
#include "platform/updater/UpdateItem.hpp"

namespace nb {

// How the updater shows itself to the user: progress and result windows. Every call replaces
// what was shown before. Main thread.
class UpdateUserDriver {
 public:
  virtual ~UpdateUserDriver() = default;

  // A check the user asked for is running; `cancel` stops it.
  virtual void showCheckInProgress(std::function<void()> cancel) = 0;
  virtual void showUpToDate(const SoftwareVersion& current) = 0;
  // A newer release exists; `download` fetches and verifies it.
  virtual void showUpdateFound(const UpdateItem& item, const SoftwareVersion& current,
                               std::function<void()> download) = 0;
  // A newer release exists, but this build cannot install it (`reason`: it has no usable key
  // to verify downloads with); nothing is offered for download.
  virtual void showUpdateNotInstallable(const UpdateItem& item, const SoftwareVersion& current,
                                        const std::string& reason) = 0;
  virtual void showDownloadInProgress(const UpdateItem& item, std::function<void()> cancel) = 0;
  // The verified file is at `path`. The application never opens it itself; the user may.
  virtual void showDownloaded(const UpdateItem& item, const std::string& path) = 0;
  virtual void showError(const std::string& message) = 0;
  // Closes whatever is shown (a cancelled check).
  virtual void dismiss() = 0;
};

}  // namespace nb
