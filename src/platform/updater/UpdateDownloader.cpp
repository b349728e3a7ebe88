/*
 * Downloads an update file and keeps it only once it is shown to be genuine. download refuses
 * early without a usable key, without a signature or when the announced size is over the limit,
 * then fetches with a body cap, writes a ".partial" file in a private folder, reads it back,
 * checks the signature and the SHA-256 against the feed, and only then renames it to its final
 * name. Every failure throws Error, and the partial file is removed before the throw once it
 * exists.
 */
#include "platform/updater/UpdateDownloader.hpp"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/foundation/PrivateFolder.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/updater/UpdateSignature.hpp"

namespace nb {

namespace {

struct ChecksumFree {
  void operator()(GChecksum* c) const { g_checksum_free(c); }
};
using ChecksumPtr = std::unique_ptr<GChecksum, ChecksumFree>;

std::string hexDigest(const std::uint8_t* bytes, std::size_t size) {
  ChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  // GChecksum takes gssize chunks; feed large buffers in pieces.
  constexpr std::size_t chunk = 1 << 20;
  // Feeds the buffer in 1 MiB pieces so each length fits gssize; an empty buffer skips the loop.
  for (std::size_t off = 0; off < size; off += chunk) {
    const std::size_t n = std::min(chunk, size - off);
    g_checksum_update(checksum.get(), bytes + off, static_cast<gssize>(n));
  }
  // The lowercase hex text is copied into the returned string before the checksum is freed.
  return g_checksum_get_string(checksum.get());
}

void removeQuietly(const std::filesystem::path& p) {
  std::error_code ec;
  // Any error, a missing file included, is ignored.
  std::filesystem::remove(p, ec);
}

Data fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UpdateDownloader::Error("cannot read \"" + path.string() + "\"");
  // Reads the whole file into memory; a file that cannot be opened throws the downloader's Error.
  return Data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

UpdateDownloader::UpdateDownloader(URLSession& session, std::filesystem::path folder,
                                   std::string publicKey)
    : session_(session), folder_(std::move(folder)), publicKey_(std::move(publicKey)) {}

std::string UpdateDownloader::fileName(const URL& url) {
  std::string path = url.path();
  const std::size_t slash = path.rfind('/');
  // Keeps the last path segment and replaces each byte outside letters, digits, '.', '_' and '-'
  // with '_': "/dl/My App 1.0.zip" becomes "My_App_1.0.zip".
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) c = '_';
  }
  // An empty name or one starting with '.', such as "..", gets a fixed name instead.
  if (name.empty() || name.front() == '.') return "Nimbaro-update";
  return name;
}

std::string UpdateDownloader::sha256(const Data& bytes) {
  return hexDigest(bytes.data(), bytes.size());
}

std::string UpdateDownloader::sha256OfFile(const std::filesystem::path& path) {
  return sha256(fileBytes(path));
}

// Making an UpdateSignature is the test: a key it refuses turns its message into the problem text.
std::optional<std::string> UpdateDownloader::keyProblem(const std::string& publicKey) {
  if (publicKey.empty()) return "it has no key to verify updates with";
  try {
    UpdateSignature key(publicKey);
  } catch (const UpdateSignature::Error& e) {
    return std::string("its update key cannot be used (") + e.what() + ")";
  }
  return std::nullopt;
}

Task<std::filesystem::path> UpdateDownloader::download(UpdateItem item) {
  // Without a key or a signature nothing could prove who made the file: it is not fetched.
  if (std::optional<std::string> problem = keyProblem()) {
    throw Error("this build of Nimbaro cannot install updates: " + *problem);
  }
  std::optional<UpdateSignature> key;
  key.emplace(publicKey_);
  if (!item.edSignature || item.edSignature->empty()) {
    throw Error("the release carries no signature, so it cannot be verified and is not downloaded");
  }
  // An announced length over the cap is refused before any request is made.
  if (item.length && *item.length > maximumBytes) {
    throw Error("the feed announces " + std::to_string(*item.length) +
                " bytes, more than the 256 MB an update may have");
  }

  URLRequest request(item.downloadURL);
  // The cap is the announced length when there is one, else maximumBytes, so a body longer than
  // announced is stopped by the session.
  const std::size_t limit = item.length ? static_cast<std::size_t>(*item.length) : maximumBytes;
  request.maximumBodyBytes = limit;
  std::pair<Data, HTTPURLResponse> answer;
  bool tooLarge = false;
  try {
    answer = co_await session_.data(std::move(request));
  } catch (const URLError& e) {
    // Only the size-limit error is turned into this downloader's message; every other URL error
    // propagates unchanged.
    if (e.code() != URLError::dataLengthExceedsMaximum) throw;
    tooLarge = true;
  }
  if (tooLarge) {
    throw Error(item.length ? "the download has more than " + std::to_string(limit) +
                                  " bytes, the feed announced " + std::to_string(limit)
                            : std::string("the download is larger than the 256 MB an update "
                                          "may have"));
  }
  auto& [body, response] = answer;
  if (response.statusCode != 200) {
    throw Error("the download failed with HTTP status " + std::to_string(response.statusCode));
  }
  // A body shorter than announced is refused too.
  if (item.length && *item.length != body.size()) {
    throw Error("the download has " + std::to_string(body.size()) + " bytes, the feed announced " +
                std::to_string(*item.length));
  }

  // The updates folder and the application's folder above it: this user's alone, or unused.
  if (auto refused = PrivateFolder::ensureOrReport(folder_, 2)) {
    throw Error("the updates folder cannot be used: " + *refused);
  }
  const std::filesystem::path target = folder_ / fileName(item.downloadURL);
  // The bytes land beside the target and take its name only once verified, so a refused
  // download never replaces a file that was verified before.
  const std::filesystem::path partial = target.string() + ".partial";
  {
    // trunc overwrites any ".partial" left by an earlier attempt.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(body.data()),
              static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out) {
      removeQuietly(partial);
      throw Error("cannot write \"" + partial.string() + "\"");
    }
  }
  // Frees the downloaded bytes before the file is read back, so two copies of a large update are
  // not held at once.
  Data().swap(body);
  // Check what is on disk, which is what the user would open.
  Data written;
  try {
    written = fileBytes(partial);
  } catch (...) {
    removeQuietly(partial);
    throw;
  }
  bool signedByKey = false;
  try {
    // A signature that cannot even be checked throws, and counts as not signed.
    signedByKey = key->verifies(*item.edSignature, written);
  } catch (const UpdateSignature::Error&) {
    signedByKey = false;
  }
  if (!signedByKey) {
    removeQuietly(partial);
    throw Error(
        "the downloaded file's signature is not valid for this build's update key; the "
        "file was removed");
  }
  // Compared as text against the lowercase hex digest, so only an exact lowercase match passes.
  if (sha256(written) != item.sha256) {
    removeQuietly(partial);
    throw Error("the downloaded file does not match its published checksum and was removed");
  }
  std::error_code ec;
  // The rename replaces an earlier file of the same name, which until here has stayed untouched.
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    removeQuietly(partial);
    throw Error("cannot move the download to \"" + target.string() + "\": " + ec.message());
  }
  co_return target;
}

}  // namespace nb
