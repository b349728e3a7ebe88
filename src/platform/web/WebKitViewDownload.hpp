/*
 * Declares the download wrapper whose object exists only through start(), with the engine download
 * retained by download_, the view and delegate held weakly, and a self-reference plus four signal
 * connections that live until the engine reports the end.
 */
#pragma once

#include <webkit/webkit.h>

#include <memory>

#include "platform/web/Download.hpp"
#include "platform/web/GObjectPtr.hpp"

namespace nb {

// A WebKitDownload behind the Download interface. It keeps itself alive until the engine
// reports the end (finished or failed), even when its view goes first.
class WebKitViewDownload final : public Download,
                                 public std::enable_shared_from_this<WebKitViewDownload> {
 public:
  // The only way to make one; the constructor is private because the object must be owned by a
  // shared_ptr before signals connect.
  static std::shared_ptr<WebKitViewDownload> start(::WebKitDownload* download,
                                                   std::weak_ptr<WebView> view);
  ~WebKitViewDownload() override;

  std::optional<URL> url() const override;
  std::optional<NavigationResponse> response() const override;
  std::optional<std::string> destination() const override { return destination_; }
  std::shared_ptr<WebView> webView() const override { return view_.lock(); }
  void setDelegate(std::weak_ptr<DownloadDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<DownloadDelegate> delegate() const override { return delegate_.lock(); }
  std::uint64_t receivedBytes() const override;
  void cancel() override;

 private:
  WebKitViewDownload(::WebKitDownload* download, std::weak_ptr<WebView> view);
  static gboolean onDecideDestination(::WebKitDownload*, gchar* suggested, gpointer self);
  static void onFailed(::WebKitDownload*, GError* error, gpointer self);
  static void onFinished(::WebKitDownload*, gpointer self);
  static void onReceivedData(::WebKitDownload*, guint64 length, gpointer self);
  void end();

  // Keeps the engine download alive, so url(), response() and receivedBytes() still work after the
  // end.
  GObjectPtr<::WebKitDownload> download_;
  std::weak_ptr<WebView> view_;
  std::weak_ptr<DownloadDelegate> delegate_;
  std::optional<std::string> destination_;
  // Set by the failed handler so a later finished is not reported as success.
  bool failed_ = false;
  // Set by end(); after it, handlers and cancel() do nothing.
  bool ended_ = false;
  // The object's own reference, set in start() and dropped in end().
  std::shared_ptr<WebKitViewDownload> keepAlive_;
  SignalConnection decideConnection_;
  SignalConnection failedConnection_;
  SignalConnection finishedConnection_;
  SignalConnection receivedConnection_;
};

}  // namespace nb
