#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"
#include "platform/web/NavigationResponse.hpp"

namespace nb {

class DownloadDelegate;
class WebView;

// A file transfer that a navigation turned into. Identity is the object itself: keep the
// shared_ptr (or its address) as the key of whatever you record per download.
//
// Life: NavigationDelegate::navigationDidBecomeDownload hands it over; the delegate set here
// is asked for a destination (DownloadDelegate::decideDestination), told as bytes arrive
// (downloadDidReceiveData), then told exactly one of downloadDidFinish or downloadDidFail. Without
// a delegate at that moment the download is cancelled: nothing is written to disk unless someone
// chose where.
class Download {
 public:
  virtual ~Download() = default;

  // The address being downloaded; none when the engine's address does not parse.
  virtual std::optional<URL> url() const = 0;
  // The server's answer, once it arrived (always before decideDestination).
  virtual std::optional<NavigationResponse> response() const = 0;
  // The chosen destination path, once decided.
  virtual std::optional<std::string> destination() const = 0;
  // How many bytes have arrived so far.
  virtual std::uint64_t receivedBytes() const = 0;
  // The view whose navigation became this download, while it lives.
  virtual std::shared_ptr<WebView> webView() const = 0;

  // Not owned: the delegate must outlive the download or be reset first.
  virtual void setDelegate(std::weak_ptr<DownloadDelegate> delegate) = 0;
  virtual std::shared_ptr<DownloadDelegate> delegate() const = 0;

  // Stops the transfer; the delegate then gets downloadDidFail with Kind::cancelled.
  virtual void cancel() = 0;
};

}  // namespace nb
