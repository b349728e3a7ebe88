#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/async/Task.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/updater/UpdateItem.hpp"

namespace nb {

class URLSession;

// Fetches a release's file into a folder and checks it against the feed's SHA-256. A file
// that does not match is removed before anyone can open it, and never replaces one verified
// earlier under the same name. Nothing fetched is ever run.
class UpdateDownloader {
 public:
  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  UpdateDownloader(URLSession& session, std::filesystem::path folder);

  // The path of the verified file. Throws Error (HTTP status, size or checksum mismatch, a
  // file that cannot be written), URLError for transfer failures, CancellationError.
  Task<std::filesystem::path> download(UpdateItem item);

  // The file name a download is stored under: the URL's last path component with every byte
  // outside [A-Za-z0-9._-] replaced by "_"; "Nimbaro-update" when nothing usable remains or it
  // would be hidden or a relative step ("." / "..").
  static std::string fileName(const URL& url);
  // Lower-case hexadecimal SHA-256 of the bytes / of a file's contents (Error when unreadable).
  static std::string sha256(const Data& bytes);
  static std::string sha256OfFile(const std::filesystem::path& path);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  URLSession& session_;
  std::filesystem::path folder_;
};

}  // namespace nb
