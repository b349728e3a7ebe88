/*
 * Records, as short labels in shown, each screen an update flow asks the user driver to show, and
 * keeps the last download and cancel callbacks offered so a test can press them. Each show call
 * appends one label. showUpdateNotInstallable clears download so an earlier offer cannot be
 * pressed, and the reason or error message lands in error.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/updater/UpdateUserDriver.hpp"

namespace nb::test {

// Records what the updater shows, keeping the last actions it offered.
class RecordingUserDriver final : public UpdateUserDriver {
 public:
  std::vector<std::string> shown;  // "checking", "upToDate", "found 2.0 (57)", ...
  std::function<void()> download;
  std::function<void()> cancel;
  std::string downloadedPath;
  std::string error;

  void showCheckInProgress(std::function<void()> c) override {
    shown.push_back("checking");
    cancel = std::move(c);
  }
  void showUpToDate(const SoftwareVersion&) override { shown.push_back("upToDate"); }
  void showUpdateFound(const UpdateItem& item, const SoftwareVersion&,
                       std::function<void()> d) override {
    // The label joins "found" with the version's description, for example "found 2.0 (57)" for
    // version 2.0 build 57.
    shown.push_back("found " + item.version.description());
    download = std::move(d);
  }
  void showUpdateNotInstallable(const UpdateItem& item, const SoftwareVersion&,
                                const std::string& reason) override {
    shown.push_back("notInstallable " + item.version.description());
    download = nullptr;
    error = reason;
  }
  void showDownloadInProgress(const UpdateItem&, std::function<void()> c) override {
    shown.push_back("downloading");
    cancel = std::move(c);
  }
  void showDownloaded(const UpdateItem&, const std::string& path) override {
    shown.push_back("downloaded");
    downloadedPath = path;
  }
  void showError(const std::string& message) override {
    shown.push_back("error");
    error = message;
  }
  void dismiss() override { shown.push_back("dismissed"); }
};

}  // namespace nb::test
