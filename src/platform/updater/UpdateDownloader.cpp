#include "platform/updater/UpdateDownloader.hpp"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "platform/net/URLSession.hpp"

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
  for (std::size_t off = 0; off < size; off += chunk) {
    const std::size_t n = std::min(chunk, size - off);
    g_checksum_update(checksum.get(), bytes + off, static_cast<gssize>(n));
  }
  return g_checksum_get_string(checksum.get());
}

void removeQuietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace

UpdateDownloader::UpdateDownloader(URLSession& session, std::filesystem::path folder)
    : session_(session), folder_(std::move(folder)) {}

std::string UpdateDownloader::fileName(const URL& url) {
  std::string path = url.path();
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) c = '_';
  }
  if (name.empty() || name.front() == '.') return "Nimbaro-update";
  return name;
}

std::string UpdateDownloader::sha256(const Data& bytes) {
  return hexDigest(bytes.data(), bytes.size());
}

std::string UpdateDownloader::sha256OfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot read \"" + path.string() + "\"");
  const Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return sha256(bytes);
}

Task<std::filesystem::path> UpdateDownloader::download(UpdateItem item) {
  URLRequest request(item.downloadURL);
  auto [body, response] = co_await session_.data(std::move(request));
  if (response.statusCode != 200) {
    throw Error("the download failed with HTTP status " + std::to_string(response.statusCode));
  }
  if (item.length && *item.length != body.size()) {
    throw Error("the download has " + std::to_string(body.size()) + " bytes, the feed announced " +
                std::to_string(*item.length));
  }

  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw Error("cannot create \"" + folder_.string() + "\": " + ec.message());
  const std::filesystem::path target = folder_ / fileName(item.downloadURL);
  // The bytes land beside the target and take its name only once verified, so a refused
  // download never replaces a file that was verified before.
  const std::filesystem::path partial = target.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(body.data()),
              static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out) {
      removeQuietly(partial);
      throw Error("cannot write \"" + partial.string() + "\"");
    }
  }
  // Check what is on disk, which is what the user would open.
  std::string actual;
  try {
    actual = sha256OfFile(partial);
  } catch (...) {
    removeQuietly(partial);
    throw;
  }
  if (actual != item.sha256) {
    removeQuietly(partial);
    throw Error("the downloaded file does not match its published checksum and was removed");
  }
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    removeQuietly(partial);
    throw Error("cannot move the download to \"" + target.string() + "\": " + ec.message());
  }
  co_return target;
}

}  // namespace nb
