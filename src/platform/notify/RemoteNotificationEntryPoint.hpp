#pragma once

#include <giomm/dbusconnection.h>

#include <memory>
#include <string>

namespace nb {

class UserNotificationCenter;

// The one way pushed notifications reach the application: the running instance offers
//   <application id>.Notifications.Deliver(s payload)
// at its object path on its bus name (the application id), and hands each payload that
// RemoteNotificationPayload accepts to the notification centre. A refused payload is logged
// and answered with an InvalidArgs error that says why. An accepted one is answered once the
// centre knows what became of it: with nothing when it shows, or with the error
// notShownError() saying why it does not (notifications not allowed, silenced in front, the
// desktop did not show it). Main thread only.
class RemoteNotificationEntryPoint {
 public:
  static std::string interfaceName(const std::string& applicationId);
  // The D-Bus error of a payload that was accepted but not shown: "<interface>.Error.NotShown".
  static std::string notShownError(const std::string& applicationId);
  // The application's object path: "/" and the id with "." as "/" and "-" as "_".
  static std::string objectPath(const std::string& applicationId);

  RemoteNotificationEntryPoint(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                               const std::string& applicationId, UserNotificationCenter& center);
  ~RemoteNotificationEntryPoint();
  RemoteNotificationEntryPoint(const RemoteNotificationEntryPoint&) = delete;
  RemoteNotificationEntryPoint& operator=(const RemoteNotificationEntryPoint&) = delete;

  // The command line's side (`nimbaro --deliver-notification FILE`): reads the file, checks
  // it and hands it to the instance running on the session bus. Errors go to standard error
  // with a log line; returns the process's exit status (0 delivered and shown, 1 not
  // delivered, 2 a payload that is refused, 3 delivered but not shown, with the reason). Only
  // a regular file is read, at most one byte past the payload limit; anything else (a
  // directory, /dev/zero, a FIFO) is refused with status 2 before the bus is asked.
  static int deliverFile(const std::string& applicationId, const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
