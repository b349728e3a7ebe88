#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/async/Task.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/updater/UpdateItem.hpp"

namespace nb {

class URLSession;

// Fetches a release's file into a folder and checks it: its Ed25519 signature with the build's
// update key (UpdateSignature), which proves who made it, and the feed's length and SHA-256. A
// file that fails is removed before anyone can open it, and never replaces one verified earlier
// under the same name; a release without a signature, or a build without a key, is refused
// before anything is fetched. Nothing fetched is ever run.
class UpdateDownloader {
 public:
  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The most bytes a release's file may have (URLError::dataLengthExceedsMaximum past it).
  static constexpr std::size_t maximumBytes = 256 * 1024 * 1024;

  // `publicKey`: the update key, base64 of its 32 bytes; empty when the build has none.
  UpdateDownloader(URLSession& session, std::filesystem::path folder, std::string publicKey);

  // Why no download could be verified with this key, as the end of "this build cannot
  // install updates: …" (none: it is a usable key). A build without a key, or with one that
  // is not base64 of an Ed25519 public key, can install no update.
  static std::optional<std::string> keyProblem(const std::string& publicKey);
  std::optional<std::string> keyProblem() const { return keyProblem(publicKey_); }

  // The path of the verified file. Throws Error (no key, no signature, a bad signature, HTTP
  // status, size or checksum mismatch, a file that cannot be written), URLError for transfer
  // failures, CancellationError.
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
  std::string publicKey_;
};

}  // namespace nb
