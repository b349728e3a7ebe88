#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/async/Task.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/net/BytesResult.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/TransferThreadActivity.hpp"
#include "platform/net/URLError.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/net/URLSessionConfiguration.hpp"

namespace nb {

class TransferEngine;

// Runs HTTP transfers on one libcurl multi handle driven by one transfer thread per session,
// so connections are reused across requests. Results are delivered on the main executor.
//
// Every operation throws URLError: URLError::cancelled (-999) when the awaiting task is
// cancelled (the transfer is aborted and its connection closed at once), URLError::timedOut,
// cannotConnectToHost, cannotFindHost, networkConnectionLost, badServerResponse (an answer
// that is not HTTP), secureConnectionFailed / serverCertificateUntrusted (TLS), badURL /
// unsupportedURL (not http or https).
//
// Time-outs: the idle time-out is the request's timeoutInterval when set, else the
// configuration's timeoutIntervalForRequest; the configuration's timeoutIntervalForResource
// limits the whole transfer (connecting, waiting and reading, streams included).
class URLSession {
 public:
  // A process-wide session with the default configuration.
  static URLSession& shared();

  explicit URLSession(URLSessionConfiguration configuration = {});
  // Aborts every transfer still running (their awaits fail with URLError::cancelled) and stops
  // the transfer thread. Destroy a session before the main executor it delivers to.
  ~URLSession();
  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;

  const URLSessionConfiguration& configuration() const;

  // Sends the request and returns the whole body with the answer's head. Any HTTP status is a
  // success here; the caller judges it.
  Task<std::pair<Data, HTTPURLResponse>> data(URLRequest request);

  // Sends the request and returns as soon as the answer's head (status and header fields) has
  // arrived; the body follows as lines (see BytesResult).
  Task<BytesResult> bytes(URLRequest request);

  // What the session's transfer thread is doing; any thread.
  TransferThreadActivity transferThreadActivity() const;

 private:
  URLSessionConfiguration configuration_;
  std::shared_ptr<TransferEngine> engine_;
};

}  // namespace nb
