#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/service/APIError.hpp"
#include "Nimbaro/service/EmptyResponse.hpp"
#include "Nimbaro/service/EventAlertsPatchRequest.hpp"
#include "Nimbaro/service/PortfolioSnapshotRequest.hpp"
#include "Nimbaro/service/PortfolioSnapshotResponse.hpp"
#include "Nimbaro/service/ProfileResponse.hpp"
#include "Nimbaro/service/SSEEvent.hpp"
#include "Nimbaro/service/SaveReportRequest.hpp"
#include "Nimbaro/service/SaveReportResponse.hpp"
#include "Nimbaro/service/SessionSource.hpp"
#include "Nimbaro/service/SignalsOverlayResponse.hpp"
#include "Nimbaro/service/TokenCache.hpp"
#include "Nimbaro/service/TokenFallback.hpp"
#include "Nimbaro/service/WatchlistsResponse.hpp"
#include "Nimbaro/service/WireReader.hpp"
#include "Nimbaro/shared/DecodingError.hpp"
#include "Nimbaro/shared/EncodingError.hpp"
#include "platform/async/AsyncStream.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/net/URLSessionConfiguration.hpp"

namespace nb {

class WebView;

// An answer record: built from a JSON document, throwing DecodingError when it does not fit.
template <class T>
concept DecodableRecord = std::default_initializable<T> && requires(const nlohmann::json& j) {
  { T::fromJSON(j) } -> std::same_as<T>;
};
// A request record: written as a JSON document (members in the record's own order).
template <class T>
concept EncodableRecord = std::copy_constructible<T> && requires(const T& t) {
  { t.toJSON().dump() } -> std::convertible_to<std::string>;
};

// The application's one client of the service's HTTP API, with the bearer-token cache that
// the page bridge fills (TokenCache). Main thread only; every call is a Task that resumes there.
class APIClient final : public TokenCache {
 public:
  using APIError = nb::APIError;
  using SSEEvent = nb::SSEEvent;
  using EmptyResponse = nb::EmptyResponse;
  using PortfolioSnapshotRequest = nb::PortfolioSnapshotRequest;
  using PortfolioSnapshotResponse = nb::PortfolioSnapshotResponse;
  using SignalsOverlayResponse = nb::SignalsOverlayResponse;
  using WatchlistsResponse = nb::WatchlistsResponse;
  using ProfileResponse = nb::ProfileResponse;
  using SaveReportRequest = nb::SaveReportRequest;
  using SaveReportResponse = nb::SaveReportResponse;
  using EventAlertsPatchRequest = nb::EventAlertsPatchRequest;

  using Query = std::map<std::string, std::string>;
  // Gives the dashboard web view whose page is asked for the session token (none when there
  // is no dashboard web view at the moment).
  using TokenPageSource = std::function<std::shared_ptr<WebView>()>;

  // What the service may send: a record answer of at most 8 MB; an event stream of at most
  // 16 MB in all, no line of it longer than 1 MB. Past a limit the call ends with
  // APIError::network (URLError::dataLengthExceedsMaximum) and nothing of it is kept.
  static constexpr std::size_t maximumAnswerBytes = 8 * 1024 * 1024;
  static constexpr std::size_t maximumStreamBytes = 16 * 1024 * 1024;
  static constexpr std::size_t maximumStreamLineBytes = 1024 * 1024;

  // Asks the page's sign-in library for the session token; settles to the token or null.
  static constexpr const char* sessionTokenScript = SessionSource::sessionTokenScript;

  // The process's client: the service base URL of the bundle, its own session (made on first
  // request) and the installed SessionSource as the page to ask for a token.
  static APIClient& shared();

  // A client of its own. `session` null: one is made with makeSession() on first request.
  // `baseURL`: the service origin ("https://host[:port]"), every endpoint path goes on it.
  APIClient(std::shared_ptr<URLSession> session, std::string baseURL, TokenPageSource tokenPage);
  ~APIClient();
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;

  // The page-token request under way, shared by concurrent callers.
  std::shared_ptr<TokenFallback> fallbackInFlight;

  const std::string& baseURL() const { return baseURL_; }
  // The session every request runs through (made on first use).
  URLSession& session();

  // No cookies, no cache, 30 s without data or 90 s in all ends a transfer; every request
  // says who it is and that it wants JSON.
  static URLSessionConfiguration makeSessionConfiguration();
  static std::shared_ptr<URLSession> makeSession();

  // The URL of `path` (a "/" is put in front when missing) on the base URL, with one query
  // item per entry. None when no URL can be formed.
  std::optional<URL> makeURL(std::string_view path, const Query& query) const;

  // Request builders. Every failure is thrown as APIError, except a body that cannot be
  // written as JSON (EncodingError, thrown before anything is sent).
  template <DecodableRecord T>
  Task<T> get(std::string path, Query query = {});
  template <DecodableRecord T, EncodableRecord B>
  Task<T> post(std::string path, B body);
  template <EncodableRecord B>
  Task<void> patch(std::string path, B body);

  // Sends a finished request, maps the answer's status and decodes its body. `allowEmpty`:
  // an empty 2xx body is the empty answer instead of a decode failure.
  template <DecodableRecord T>
  Task<T> send(URLRequest request, bool allowEmpty);

  // The token to send: the cached one while it has more than 30 s left, otherwise the page's
  // (at most one page request at a time; a token from the page is kept for 3000 s). Never
  // throws; none when no token is available.
  Task<std::optional<std::string>> bearerToken();
  // Asks the token page for the session token (SessionSource::askForToken). Never throws.
  Task<std::optional<std::string>> fetchTokenViaJS();

  // Top signals: the rows that have a signal and a price above 0, highest score first (a
  // missing score counts as 0; equal scores keep the service's order), at most `limit`.
  Task<std::vector<SignalsOverlayResponse::Row>> fetchSignalsOverlay(std::int64_t limit);
  // The user's watchlists as the service sends them (empty when the answer has none).
  Task<std::vector<WatchlistsResponse::Watchlist>> fetchWatchlists(std::string userId);

  // POSTs `body` and reads the answer as server-sent events, each handed on as soon as its
  // closing empty line arrives. The stream ends at the body's end, or with APIError (or
  // EncodingError); stopping or dropping the stream cancels the transfer.
  template <EncodableRecord B>
  AsyncStream<SSEEvent> stream(std::string path, B body);

  // Building blocks of the builders, public for the stream and tests.
  // The request for `url` with its method, time-out, answer limit and (when given) JSON body.
  static URLRequest makeRequest(URL url, std::string method, std::optional<Data> jsonBody);
  // Writes a request record as compact JSON bytes; text that is not UTF-8 throws EncodingError.
  template <EncodableRecord B>
  static Data encode(const B& body);
  // The failure that an answer's status means: none for 200–299, unauthenticated for 401 and
  // 403, otherwise http with the body as UTF-8 text (empty when it is not UTF-8).
  static std::optional<APIError> failureForStatus(int statusCode, const Data& body);
  // Sets "Authorization" when a token is given and fit for a header field.
  static void authorize(URLRequest& request, const std::optional<std::string>& token);

 private:
  // Weakly held by work that may outlive the client (the token fallback, streams).
  using Lifetime = std::shared_ptr<APIClient*>;

  Task<Data> transfer(URLRequest request);
  static APIError decodeFailure(const DecodingError& error, const Data& body);
  static std::exception_ptr mapFailure(std::exception_ptr error);
  static Task<void> runFallback(std::weak_ptr<APIClient*> client,
                                std::shared_ptr<TokenFallback> fallback);
  AsyncStream<SSEEvent> streamEncoded(std::string path, std::function<Data()> encodeBody);
  static Task<void> produceEvents(std::weak_ptr<APIClient*> client, std::string path,
                                  std::function<Data()> encodeBody,
                                  AsyncStream<SSEEvent>::Continuation out);

  using PageTokenRequest = std::function<Task<std::optional<std::string>>()>;
  // Tagged, so that an empty token page ({}) still picks the public constructor.
  struct ByRequest {};
  APIClient(ByRequest, std::shared_ptr<URLSession> session, std::string baseURL,
            PageTokenRequest pageToken);

  std::shared_ptr<URLSession> session_;
  std::string baseURL_;
  PageTokenRequest pageToken_;
  Lifetime lifetime_;
};

template <EncodableRecord B>
Data APIClient::encode(const B& body) {
  try {
    return dataFromString(body.toJSON().dump());
  } catch (const nlohmann::json::exception& e) {
    throw EncodingError(e.what());
  }
}

template <DecodableRecord T>
Task<T> APIClient::get(std::string path, Query query) {
  auto url = makeURL(path, query);
  if (!url) throw APIError::badURL(path);
  URLRequest request = makeRequest(std::move(*url), "GET", std::nullopt);
  authorize(request, co_await bearerToken());
  co_return co_await send<T>(std::move(request), false);
}

template <DecodableRecord T, EncodableRecord B>
Task<T> APIClient::post(std::string path, B body) {
  auto url = makeURL(path, {});
  if (!url) throw APIError::badURL(path);
  URLRequest request = makeRequest(std::move(*url), "POST", encode(body));
  authorize(request, co_await bearerToken());
  co_return co_await send<T>(std::move(request), false);
}

template <EncodableRecord B>
Task<void> APIClient::patch(std::string path, B body) {
  auto url = makeURL(path, {});
  if (!url) throw APIError::badURL(path);
  URLRequest request = makeRequest(std::move(*url), "PATCH", encode(body));
  authorize(request, co_await bearerToken());
  co_await send<EmptyResponse>(std::move(request), true);
}

template <DecodableRecord T>
Task<T> APIClient::send(URLRequest request, bool allowEmpty) {
  Data body = co_await transfer(std::move(request));
  if (allowEmpty && body.empty()) co_return T{};
  try {
    const auto* bytes = reinterpret_cast<const char*>(body.data());
    co_return T::fromJSON(WireReader::parse(std::string_view(bytes, body.size())));
  } catch (const DecodingError& e) {
    throw decodeFailure(e, body);
  }
}

template <EncodableRecord B>
AsyncStream<SSEEvent> APIClient::stream(std::string path, B body) {
  return streamEncoded(std::move(path), [body = std::move(body)] { return encode(body); });
}

}  // namespace nb
