#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.hpp"
#include "platform/net/CurlHandles.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLError.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/net/URLSessionConfiguration.hpp"

namespace nb {

// One request on a libcurl easy handle: the options built from the request and the session's
// configuration, the answer head as it is parsed, and the idle clock. Built on the caller's
// thread; from the moment it is handed to the TransferEngine only the transfer thread touches
// it (except requestCancel()). Subclasses decide what happens with the head and the body.
class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws URLError when the request cannot be sent: a scheme other than http/https
  // (unsupportedURL) or a header field whose name or value would break the request apart.
  Transfer(const URLRequest& request, const URLSessionConfiguration& configuration);
  virtual ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  std::uint64_t id() const { return id_; }
  CURL* easy() const { return easy_.get(); }
  // Before the transfer starts, on the transfer thread (the lookup may block): the proxy the
  // desktop's settings give the web views (NetworkProxy); without one libcurl follows the
  // environment. Throws URLError when libcurl refuses it.
  void useDesktopProxy();

  // Any thread: marks the transfer as unwanted, so that it is not started when it has not
  // been yet.
  void requestCancel() { cancelRequested_ = true; }
  bool cancelRequested() const { return cancelRequested_; }
  // libcurl's explanation of the last failure; transfer thread.
  const char* errorText() const { return errorBuffer_; }

  // Transfer thread from here on.
  void started();
  // When the transfer has seen no byte for longer than its idle time-out.
  std::optional<Clock::time_point> idleDeadline() const;
  // The body ended normally.
  virtual void complete() = 0;
  // The transfer failed or was stopped; called at most once, instead of complete().
  virtual void fail(const URLError& error) = 0;
  // What a transfer that libcurl ended with `result` failed with: the limit it went past when
  // it stopped itself for one, else libcurl's own failure.
  URLError failure(CURLcode result) const;

 protected:
  // The final answer head has arrived (interim 1xx heads and followed redirects are skipped).
  virtual void headReceived() = 0;
  // Returns false to stop the transfer at once, after refuse() has said why.
  virtual bool bodyReceived(std::string_view bytes) = 0;
  // The failure the transfer reports once it has stopped; the first one given counts.
  void refuse(URLError error);
  // The request's limit on one line of a body read as lines; none without a limit.
  std::optional<std::size_t> maximumLineBytes() const { return maximumLineBytes_; }
  // The failure of a line longer than maximumLineBytes().
  URLError lineTooLong() const;

  // Fills the head from libcurl when no final head was parsed; returns true when it was new.
  bool ensureHead();
  bool headComplete() const { return headComplete_; }
  const HTTPURLResponse& response() const { return response_; }

 private:
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
  static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow);
  void headerLine(std::string_view line);
  bool willFollow() const;
  void markActivity() { lastActivity_ = Clock::now(); }
  URLError bodyTooLarge() const;

  std::uint64_t id_;
  CurlEasy easy_;
  CurlSlist headerList_;
  std::string url_;
  std::optional<Data> body_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::atomic<bool> cancelRequested_{false};

  bool followsRedirects_ = false;
  std::optional<Clock::duration> idleTimeout_;
  Clock::time_point lastActivity_{};
  curl_off_t lastDownloaded_ = 0;
  curl_off_t lastUploaded_ = 0;

  std::optional<std::size_t> maximumBodyBytes_;
  std::optional<std::size_t> maximumLineBytes_;
  std::size_t bodyBytes_ = 0;  // handed on so far, redirects and interim answers included
  std::optional<URLError> refusal_;

  HTTPURLResponse response_;
  bool headComplete_ = false;
};

}  // namespace nb
