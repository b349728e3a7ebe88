/*
 * Wraps an engine download and drives it through its signals: start() makes the object, lets it
 * own itself through keepAlive_, and connects four handlers that each receive the raw object
 * pointer. The engine then asks for a destination, where the delegate picks a path or the download
 * is cancelled, reports received data any number of times, and ends with failed, finished or both.
 * Every handler first takes a shared_ptr to the object, so end() dropping the self-reference
 * cannot destroy it mid-call. ended_ and failed_ make the delegate hear at most one of
 * downloadDidFail and downloadDidFinish.
 */
#include "platform/web/WebKitViewDownload.hpp"

#include "platform/web/DownloadDelegate.hpp"
#include "platform/web/WebKitMapping.hpp"

namespace nb {

std::shared_ptr<WebKitViewDownload> WebKitViewDownload::start(::WebKitDownload* download,
                                                              std::weak_ptr<WebView> view) {
  std::shared_ptr<WebKitViewDownload> d(new WebKitViewDownload(download, std::move(view)));
  // This self-reference keeps the object alive after the caller drops the returned pointer; only
  // end() releases it.
  d->keepAlive_ = d;
  // Raw pointer given to the signals; it stays valid while keepAlive_ holds, and end() disconnects
  // all four handlers before releasing it.
  gpointer self = d.get();
  d->decideConnection_ = SignalConnection(
      download,
      g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), self));
  d->failedConnection_ =
      SignalConnection(download, g_signal_connect(download, "failed", G_CALLBACK(onFailed), self));
  d->finishedConnection_ = SignalConnection(
      download, g_signal_connect(download, "finished", G_CALLBACK(onFinished), self));
  d->receivedConnection_ = SignalConnection(
      download, g_signal_connect(download, "received-data", G_CALLBACK(onReceivedData), self));
  return d;
}

WebKitViewDownload::WebKitViewDownload(::WebKitDownload* download, std::weak_ptr<WebView> view)
    : download_(GObjectPtr<::WebKitDownload>::retain(download)), view_(std::move(view)) {}

WebKitViewDownload::~WebKitViewDownload() = default;

std::optional<URL> WebKitViewDownload::url() const {
  WebKitURIRequest* request = webkit_download_get_request(download_.get());
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return std::nullopt;
  return URL::parseEncodingInvalidCharacters(uri);
}

std::optional<NavigationResponse> WebKitViewDownload::response() const {
  WebKitURIResponse* response = webkit_download_get_response(download_.get());
  if (!response) return std::nullopt;
  return WebKitMapping::navigationResponse(response, /*canShowMIMEType=*/false,
                                           /*isForMainFrame=*/true);
}

std::uint64_t WebKitViewDownload::receivedBytes() const {
  return webkit_download_get_received_data_length(download_.get());
}

void WebKitViewDownload::onReceivedData(::WebKitDownload*, guint64, gpointer data) {
  auto* self = static_cast<WebKitViewDownload*>(data);
  auto hold = self->shared_from_this();
  // Once ended, no further progress reaches the delegate.
  if (self->ended_) return;
  if (auto delegate = self->delegate_.lock()) delegate->downloadDidReceiveData(*self);
}

void WebKitViewDownload::cancel() {
  // After the end this does nothing, so the engine download is never cancelled twice from here.
  if (!ended_) webkit_download_cancel(download_.get());
}

gboolean WebKitViewDownload::onDecideDestination(::WebKitDownload* download, gchar* suggested,
                                                 gpointer data) {
  auto* self = static_cast<WebKitViewDownload*>(data);
  auto hold = self->shared_from_this();
  std::optional<std::string> path;
  if (auto delegate = self->delegate_.lock()) {
    // A missing engine suggestion reaches the delegate as an empty name.
    path = delegate->decideDestination(*self, suggested ? suggested : "");
  }
  // No delegate, an expired one, no answer and an empty path all count as no choice.
  if (!path || path->empty()) {
    // Nobody chose a place: nothing is written.
    webkit_download_cancel(download);
    // TRUE marks the signal as handled, so no other handler picks a destination.
    return TRUE;
  }
  // Stored before the engine is told, so destination() reports it from here on.
  self->destination_ = *path;
  // An existing file at that path is not replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

void WebKitViewDownload::onFailed(::WebKitDownload*, GError* error, gpointer data) {
  auto* self = static_cast<WebKitViewDownload*>(data);
  auto hold = self->shared_from_this();
  // A failure after the end, or a second one, is ignored.
  if (self->ended_) return;
  // The engine reports "finished" after "failed" as well; only the failure counts.
  self->failed_ = true;
  auto webError = WebKitMapping::webError(error, std::nullopt);
  // The failing address is the download's own request address, or none when it has none.
  webError.failingURL = self->url();
  if (auto delegate = self->delegate_.lock()) delegate->downloadDidFail(*self, webError);
  self->end();
}

void WebKitViewDownload::onFinished(::WebKitDownload*, gpointer data) {
  auto* self = static_cast<WebKitViewDownload*>(data);
  auto hold = self->shared_from_this();
  // Finished after failed (or after the end) only tidies up; the delegate already heard the
  // failure.
  if (self->ended_ || self->failed_) {
    self->end();
    return;
  }
  if (auto delegate = self->delegate_.lock()) delegate->downloadDidFinish(*self);
  self->end();
}

void WebKitViewDownload::end() {
  ended_ = true;
  decideConnection_.disconnect();
  failedConnection_.disconnect();
  finishedConnection_.disconnect();
  receivedConnection_.disconnect();
  keepAlive_.reset();  // `hold` in the caller keeps us until it returns
}

}  // namespace nb
