#pragma once

#include <optional>
#include <string>

#include "platform/web/WebError.hpp"

namespace nb {

class Download;

// Decides where a download goes and learns how it ended. Main thread.
class DownloadDelegate {
 public:
  virtual ~DownloadDelegate() = default;

  // The absolute file path to write to, or none to cancel the download (it then fails with
  // Kind::cancelled). suggestedFilename is the engine's proposal, "" when it has none; it comes
  // from the server and the page: treat it as untrusted. A file already at the path is not
  // replaced: the download fails instead.
  virtual std::optional<std::string> decideDestination(Download& download,
                                                       const std::string& suggestedFilename) = 0;
  // More bytes arrived (download.receivedBytes()); often, for every piece of the transfer.
  virtual void downloadDidReceiveData(Download& download) { (void)download; }
  // The file is complete at download.destination().
  virtual void downloadDidFinish(Download& download) = 0;
  // The transfer stopped (a full disk fails with Kind::fileSystem); a partial file may remain.
  // Never followed by downloadDidFinish.
  virtual void downloadDidFail(Download& download, const WebError& error) = 0;
};

}  // namespace nb
