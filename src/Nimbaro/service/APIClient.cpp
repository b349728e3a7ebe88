#include "Nimbaro/service/APIClient.hpp"

#include <algorithm>

#include "Nimbaro/service/SSEParser.hpp"
#include "platform/async/Cancellation.hpp"
#include "platform/async/TimeSlice.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/URLComponents.hpp"
#include "platform/net/URLError.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

namespace {

constexpr double kRequestTimeout = 60;
constexpr double kStreamTimeout = 120;
constexpr double kTokenMargin = 30;          // a token this close to its expiry is not sent
constexpr double kFallbackTokenLife = 3000;  // how long a token from the page is kept
constexpr const char* kUserAgent = "NimbaroMac/1.0 (Native)";

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}
bool isRefusal(int status) {
  return status == 401 || status == 403;
}

// A token goes into a header line: control characters (a line break above all) would let
// the page's text add header fields of its own, so such a token is not sent at all.
bool isFitForHeader(std::string_view token) {
  return std::none_of(token.begin(), token.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

}  // namespace

APIClient& APIClient::shared() {
  static APIClient client(ByRequest{}, nullptr, Bundle::main().serviceBaseURLString(),
                          [] { return SessionSource::shared().pageToken(); });
  return client;
}

APIClient::APIClient(std::shared_ptr<URLSession> session, std::string baseURL,
                     TokenPageSource tokenPage)
    : APIClient(ByRequest{}, std::move(session), std::move(baseURL),
                [tokenPage = std::move(tokenPage)] {
                  return SessionSource::askForToken(tokenPage ? tokenPage() : nullptr);
                }) {}

APIClient::APIClient(ByRequest, std::shared_ptr<URLSession> session, std::string baseURL,
                     PageTokenRequest pageToken)
    : session_(std::move(session)),
      baseURL_(std::move(baseURL)),
      pageToken_(std::move(pageToken)),
      lifetime_(std::make_shared<APIClient*>(this)) {}

APIClient::~APIClient() = default;

URLSessionConfiguration APIClient::makeSessionConfiguration() {
  // The session keeps no cookies and no cache of its own (see URLSessionConfiguration).
  URLSessionConfiguration c = URLSessionConfiguration::defaultConfiguration();
  c.timeoutIntervalForRequest = 30;
  c.timeoutIntervalForResource = 90;
  c.httpAdditionalHeaders.set("User-Agent", kUserAgent);
  c.httpAdditionalHeaders.set("Accept", "application/json");
  return c;
}

std::shared_ptr<URLSession> APIClient::makeSession() {
  return std::make_shared<URLSession>(makeSessionConfiguration());
}

URLSession& APIClient::session() {
  if (!session_) session_ = makeSession();
  return *session_;
}

std::optional<URL> APIClient::makeURL(std::string_view path, const Query& query) const {
  auto components = URLComponents::parse(baseURL_);
  if (!components) return std::nullopt;
  components->path = path.starts_with('/') ? std::string(path) : "/" + std::string(path);
  if (!query.empty()) {
    std::vector<URLQueryItem> items;
    for (const auto& [name, value] : query) items.push_back({name, value});
    components->setQueryItems(std::move(items));
  }
  return components->url();
}

URLRequest APIClient::makeRequest(URL url, std::string method, std::optional<Data> jsonBody) {
  URLRequest request(std::move(url));
  request.httpMethod = std::move(method);
  request.timeoutInterval = kRequestTimeout;
  request.maximumBodyBytes = maximumAnswerBytes;
  if (jsonBody) {
    request.setValue("application/json", "Content-Type");
    request.httpBody = std::move(jsonBody);
  }
  return request;
}

void APIClient::authorize(URLRequest& request, const std::optional<std::string>& token) {
  if (token && !token->empty() && isFitForHeader(*token)) {
    request.setValue("Bearer " + *token, "Authorization");
  }
}

std::exception_ptr APIClient::mapFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const APIError&) {
    return error;
  } catch (const URLError& e) {
    if (e.code() == URLError::cancelled) return std::make_exception_ptr(APIError::canceled());
    return std::make_exception_ptr(APIError::network(error, e.localizedDescription()));
  } catch (const CancellationError&) {
    return std::make_exception_ptr(APIError::canceled());
  } catch (const std::exception& e) {
    return std::make_exception_ptr(APIError::network(error, e.what()));
  } catch (...) {
    return std::make_exception_ptr(APIError::network(error, "Unknown error."));
  }
}

Task<Data> APIClient::transfer(URLRequest request) {
  // Keeps the session alive for the transfer even if the client goes first.
  URLSession& s = session();
  std::shared_ptr<URLSession> keep = session_;
  std::exception_ptr failure;
  std::pair<Data, HTTPURLResponse> answer;
  try {
    answer = co_await s.data(std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(mapFailure(failure));

  if (auto failed = failureForStatus(answer.second.statusCode, answer.first)) throw *failed;
  co_return std::move(answer.first);
}

std::optional<APIError> APIClient::failureForStatus(int statusCode, const Data& body) {
  if (isRefusal(statusCode)) return APIError::unauthenticated();
  if (isSuccess(statusCode)) return std::nullopt;
  std::string text = stringFromData(body);
  return APIError::http(statusCode, text::isValidUTF8(text) ? std::move(text) : std::string());
}

APIError APIClient::decodeFailure(const DecodingError& error, const Data& body) {
  std::string text = stringFromData(body);
  std::string shown = text::isValidUTF8(text) ? shortenedBodyText(text) : "<non-utf8>";
  return APIError::decode(std::string(error.what()) + " \u2014 body: " + shown);
}

// MARK: - Token cache

Task<std::optional<std::string>> APIClient::bearerToken() {
  if (cachedToken && (!cachedTokenExpiresAt ||
                      cachedTokenExpiresAt->timeIntervalSince(Date::now()) > kTokenMargin)) {
    co_return cachedToken;
  }
  if (fallbackInFlight) {
    std::shared_ptr<TokenFallback> running = fallbackInFlight;
    co_return co_await running->value();
  }
  auto fallback = std::make_shared<TokenFallback>();
  fallbackInFlight = fallback;
  spawn(runFallback(lifetime_, fallback));

  std::weak_ptr<APIClient*> alive = lifetime_;
  std::optional<std::string> token = co_await fallback->value();
  if (token && !alive.expired()) {
    cachedToken = token;
    cachedTokenExpiresAt = Date::now().addingTimeInterval(kFallbackTokenLife);
  }
  co_return token;
}

Task<void> APIClient::runFallback(std::weak_ptr<APIClient*> client,
                                  std::shared_ptr<TokenFallback> fallback) {
  std::optional<std::string> token;
  // The client is not held while the page answers: a client that goes meanwhile must read
  // as gone to the callers waiting for this result.
  std::optional<Task<std::optional<std::string>>> lookup;
  if (auto self = client.lock()) lookup.emplace((*self)->fetchTokenViaJS());
  if (lookup) {
    try {
      token = co_await std::move(*lookup);
    } catch (...) {
      token.reset();  // a page that cannot answer has no token to give
    }
  }
  fallback->complete(token);
  // Cleared a moment later, so a caller arriving meanwhile shares this result at once.
  mainExecutor().post([client, fallback] {
    if (auto self = client.lock()) {
      if ((*self)->fallbackInFlight == fallback) (*self)->fallbackInFlight.reset();
    }
  });
}

Task<std::optional<std::string>> APIClient::fetchTokenViaJS() {
  // Not a coroutine of the client's own: the page is looked up now, and the client may go
  // while the page answers.
  return pageToken_();
}

// MARK: - Endpoints

Task<std::vector<SignalsOverlayResponse::Row>> APIClient::fetchSignalsOverlay(std::int64_t limit) {
  // Named values, not literals: g++ 12 mishandles array temporaries inside co_await.
  std::string path = "/api/data/signals-overlay";
  Query query{{"type", "stocks"}};
  auto answer = co_await get<SignalsOverlayResponse>(std::move(path), std::move(query));
  std::vector<SignalsOverlayResponse::Row> rows;
  for (auto& row : answer.stocks.value_or(std::vector<SignalsOverlayResponse::Row>{})) {
    if (row.sig && !row.sig->empty() && row.p && *row.p > 0) rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.sc.value_or(0) > b.sc.value_or(0);
  });
  if (limit < 0) limit = 0;
  if (rows.size() > static_cast<std::size_t>(limit)) rows.resize(static_cast<std::size_t>(limit));
  co_return rows;
}

Task<std::vector<WatchlistsResponse::Watchlist>> APIClient::fetchWatchlists(std::string userId) {
  std::string path = "/api/watchlists";
  Query query{{"user_id", std::move(userId)}};
  auto answer = co_await get<WatchlistsResponse>(std::move(path), std::move(query));
  co_return answer.watchlists.value_or(std::vector<WatchlistsResponse::Watchlist>{});
}

// MARK: - Event stream

AsyncStream<SSEEvent> APIClient::streamEncoded(std::string path, std::function<Data()> encodeBody) {
  auto [events, producer] = AsyncStream<SSEEvent>::make();
  TaskHandle task =
      spawn(produceEvents(lifetime_, std::move(path), std::move(encodeBody), producer));
  producer.onTermination([task](AsyncStreamTermination) { task.cancel(); });
  return std::move(events);
}

Task<void> APIClient::produceEvents(std::weak_ptr<APIClient*> client, std::string path,
                                    std::function<Data()> encodeBody,
                                    AsyncStream<SSEEvent>::Continuation out) {
  std::exception_ptr failure;
  try {
    auto self = client.lock();
    if (!self) throw APIError::canceled();
    APIClient& api = **self;

    auto url = api.makeURL(path, {});
    if (!url) throw APIError::badURL(path);
    URLRequest request = makeRequest(std::move(*url), "POST", std::nullopt);
    request.setValue("application/json", "Content-Type");
    request.setValue("text/event-stream", "Accept");
    request.timeoutInterval = kStreamTimeout;
    request.maximumBodyBytes = maximumStreamBytes;
    request.maximumLineBytes = maximumStreamLineBytes;
    request.httpBody = encodeBody();

    // Not held while the token is looked up (the page may take a while to answer).
    Task<std::optional<std::string>> lookup = api.bearerToken();
    self.reset();
    std::optional<std::string> token = co_await std::move(lookup);
    // The client may have gone while the page was asked for a token.
    auto stillThere = client.lock();
    if (!stillThere) throw APIError::canceled();
    authorize(request, token);
    URLSession& session = (*stillThere)->session();
    std::shared_ptr<URLSession> keepSession = (*stillThere)->session_;
    stillThere.reset();

    std::optional<BytesResult> opened;
    try {
      opened.emplace(co_await session.bytes(std::move(request)));
    } catch (...) {
      std::rethrow_exception(mapFailure(std::current_exception()));
    }
    const int status = opened->response.statusCode;
    if (isRefusal(status)) throw APIError::unauthenticated();
    if (!isSuccess(status)) throw APIError::http(status, "stream not started");

    SSEParser parser;
    // Lines that arrived together are read together, a slice of the main thread at a time.
    TimeSlice slice;
    while (true) {
      // Awaited into a name first: g++ 12 miscompiles co_await inside an if condition.
      const bool cancelled = co_await isCancelled();
      if (cancelled) throw APIError::canceled();
      std::optional<std::string> line;
      try {
        if (slice.due()) co_await slice.pause();
        const bool waits = !opened->lines.ready();
        line = co_await opened->lines.next();
        if (waits) slice.restart();
      } catch (...) {
        std::rethrow_exception(mapFailure(std::current_exception()));
      }
      if (!line) break;
      if (auto event = parser.feed(*line)) out.yield(std::move(*event));
    }
    if (auto event = parser.finish()) out.yield(std::move(*event));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    out.finish(failure);
  } else {
    out.finish();
  }
}

}  // namespace nb
