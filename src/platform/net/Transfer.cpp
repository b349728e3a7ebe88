/*
 * Builds one libcurl easy handle from a URLRequest and the session configuration. Before the
 * transfer starts, it throws a URLError for a scheme other than http or https, a missing host, a
 * bad header field or a bad method. libcurl then drives the object through static callbacks given
 * `this`. Header lines build response_ until the final head's blank line calls the subclass's
 * headReceived. Body bytes are counted against maximumBodyBytes_ and passed to bodyReceived.
 * Header and body callbacks and progress changes move lastActivity_, from which idleDeadline is
 * derived. A callback that stops the transfer records its reason with refuse, and failure reports
 * that reason ahead of libcurl's own.
 */
#include "platform/net/Transfer.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/net/CurlErrors.hpp"
#include "platform/net/NetworkProxy.hpp"

namespace nb {

namespace {

// Ids start at 1 and each Transfer takes the next; the atomic keeps them distinct across threads.
std::atomic<std::uint64_t> nextTransferId{1};

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Strips spaces and tabs at the front, and spaces, tabs, CR and LF at the end.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// A field name is an HTTP token; a value may hold no line break or NUL, since either would let
// the value start a field or a request of its own.
bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // OR-ing 0x20 maps 'A' to 'Z' onto 'a' to 'z', so one range check covers both cases.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

void checkField(const std::string& name, const std::string& value) {
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](unsigned char c) { return isTokenChar(c); })) {
    throw URLError(URLError::unknown,
                   "The request has an invalid header field name \"" + name + "\".");
  }
  // The three-character view includes the NUL, which a plain C string literal would stop at.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    throw URLError(URLError::unknown, "The value of the request's header field \"" + name +
                                          "\" holds a line break or a NUL byte.");
  }
}

template <class T>
void setOption(CURL* easy, CURLoption option, T value) {
  CURLcode rc = curl_easy_setopt(easy, option, value);
  if (rc != CURLE_OK) throw URLError(URLError::unknown, curl_easy_strerror(rc));
}

// A limit in seconds; none for zero, less or not a number. Limits beyond a year are cut to a
// year, which keeps the conversion in range.
std::optional<Transfer::Clock::duration> durationFromSeconds(double seconds) {
  // Written as !(seconds > 0) so that NaN also gives none. Example: 30 gives 30 s, 0 or -1 give
  // none, and 1e9 is cut to 31536000 s.
  if (!(seconds > 0)) return std::nullopt;
  seconds = std::min(seconds, 365.0 * 24 * 3600);
  return std::chrono::duration_cast<Transfer::Clock::duration>(
      std::chrono::duration<double>(seconds));
}

// A limit for the user: "8 MB", "64 KB" or "1000 bytes".
std::string sizeText(std::size_t bytes) {
  constexpr std::size_t kb = 1024, mb = 1024 * 1024;
  // Examples: 8388608 gives "8 MB", 65536 gives "64 KB", and 1536 gives "1536 bytes" because it is
  // not a whole number of KB.
  if (bytes >= mb && bytes % mb == 0) return std::to_string(bytes / mb) + " MB";
  if (bytes >= kb && bytes % kb == 0) return std::to_string(bytes / kb) + " KB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

void Transfer::useDesktopProxy() {
  // Runs the possibly blocking GIO lookup. With no answer, CURLOPT_PROXY stays unset and libcurl's
  // environment handling applies.
  if (const std::optional<std::string> proxy = NetworkProxy::forURL(url_)) {
    setOption(easy_.get(), CURLOPT_PROXY, proxy->c_str());
  }
}

Transfer::Transfer(const URLRequest& request, const URLSessionConfiguration& configuration)
    : id_(nextTransferId++),
      url_(request.url.absoluteString()),
      body_(request.httpBody),
      maximumBodyBytes_(request.maximumBodyBytes),
      maximumLineBytes_(request.maximumLineBytes),
      response_{0, {}, request.url} {
  ensureCurlGlobalInit();

  // Only http and https in any case are accepted, and the host must be present and non-empty. Both
  // checks fail before any libcurl handle exists.
  const std::string scheme = lowered(request.url.scheme().value_or(""));
  if (scheme != "http" && scheme != "https") {
    throw URLError(URLError::unsupportedURL, "unsupported URL: " + url_);
  }
  if (!request.url.host() || request.url.host()->empty()) {
    throw URLError(URLError::badURL, "bad URL: " + url_);
  }

  // Request fields override configuration fields of the same name (any case) and come after them.
  HTTPHeaders fields = configuration.httpAdditionalHeaders.merged(request.headers);
  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) {
      curl_slist_free_all(list);
      throw URLError(URLError::unknown, "out of memory");
    }
    list = grown;
  };
  try {
    for (const auto& [name, value] : fields.fields()) {
      checkField(name, value);
      // "Name;" is libcurl's way to send a field with an empty value ("Name:" would drop it).
      append(value.empty() ? name + ";" : name + ": " + value);
    }
    // Bodies go out at once instead of after a "100 Continue" round trip.
    if (!fields.contains("Expect")) append("Expect:");
  } catch (...) {
    curl_slist_free_all(list);
    throw;
  }
  // From here the list is owned by headerList_ and freed with it; libcurl only keeps a pointer to
  // it.
  headerList_.reset(list);

  easy_.reset(curl_easy_init());
  if (!easy_) throw URLError(URLError::unknown, "could not create a transfer");
  CURL* e = easy_.get();

  setOption(e, CURLOPT_URL, url_.c_str());
  setOption(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects never leave TLS once it is used.
  setOption(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when transfers run
  // off the main thread.
  setOption(e, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes into errorBuffer_ and reads the header list through stored pointers, so both
  // members must live as long as the easy handle.
  setOption(e, CURLOPT_ERRORBUFFER, errorBuffer_);
  // CURLOPT_PRIVATE lets the Transfer be found again from its easy handle through
  // CURLINFO_PRIVATE.
  setOption(e, CURLOPT_PRIVATE, static_cast<void*>(this));
  setOption(e, CURLOPT_HTTPHEADER, headerList_.get());
  // An empty string makes libcurl offer every encoding it supports and decode the body before
  // onWrite sees it.
  setOption(e, CURLOPT_ACCEPT_ENCODING, "");
  setOption(e, CURLOPT_SSL_VERIFYPEER, 1L);
  setOption(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (configuration.caFile) setOption(e, CURLOPT_CAINFO, configuration.caFile->c_str());

  setOption(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  setOption(e, CURLOPT_HEADERDATA, static_cast<void*>(this));
  setOption(e, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  setOption(e, CURLOPT_WRITEDATA, static_cast<void*>(this));
  setOption(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  setOption(e, CURLOPT_XFERINFODATA, static_cast<void*>(this));
  // libcurl calls the progress function only once NOPROGRESS is cleared, and onProgress needs
  // those calls for the idle deadline.
  setOption(e, CURLOPT_NOPROGRESS, 0L);
  // An announced length above the limit is refused before any of the body is read.
  if (maximumBodyBytes_) {
    setOption(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*maximumBodyBytes_));
  }

  const std::string& method = request.httpMethod;
  if (method == "GET") {
    setOption(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    setOption(e, CURLOPT_NOBODY, 1L);
  } else {
    if (method.empty() || !std::all_of(method.begin(), method.end(),
                                       [](unsigned char c) { return isTokenChar(c); })) {
      throw URLError(URLError::unknown, "The request has an invalid method \"" + method + "\".");
    }
    // POST needs no custom method: the POSTFIELDS set below make libcurl send POST.
    if (method != "POST") setOption(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (body_ && method != "HEAD") {
    setOption(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_->size()));
    // libcurl reads POSTFIELDS from this pointer without copying, so body_ must outlive the
    // transfer. An empty body is given as "" with size 0.
    setOption(e, CURLOPT_POSTFIELDS,
              body_->empty() ? "" : reinterpret_cast<const char*>(body_->data()));
  } else if (method == "POST") {
    // A POST without a body still goes out as POST, with a zero length.
    setOption(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    setOption(e, CURLOPT_POSTFIELDS, "");
  }

  // Only GET and HEAD follow redirects; for other methods the 3xx head is the answer. Ten
  // redirects are allowed, and an eleventh fails as httpTooManyRedirects.
  followsRedirects_ = configuration.followsRedirects && (method == "GET" || method == "HEAD");
  if (followsRedirects_) {
    setOption(e, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(e, CURLOPT_MAXREDIRS, 10L);
  }

  // The idle limit stays here and is checked through idleDeadline. The resource limit goes to
  // libcurl as a whole-transfer timeout.
  const double idle = request.timeoutInterval.value_or(configuration.timeoutIntervalForRequest);
  idleTimeout_ = durationFromSeconds(idle);
  if (auto resource = durationFromSeconds(configuration.timeoutIntervalForResource)) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*resource).count();
    // Clamped to at least 1 ms because 0 means no timeout to libcurl: 0.0004 s would otherwise
    // round down to 0.
    setOption(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(ms, 1)));
  }
}

Transfer::~Transfer() = default;

void Transfer::refuse(URLError error) {
  // The first refusal wins; later ones are ignored.
  if (!refusal_) refusal_ = std::move(error);
}

URLError Transfer::bodyTooLarge() const {
  return URLError(URLError::dataLengthExceedsMaximum, "The server's answer is larger than the " +
                                                          sizeText(*maximumBodyBytes_) +
                                                          " this request accepts.");
}

URLError Transfer::lineTooLong() const {
  return URLError(URLError::dataLengthExceedsMaximum, "The server sent a line longer than the " +
                                                          sizeText(maximumLineBytes_.value_or(0)) +
                                                          " this stream accepts.");
}

URLError Transfer::failure(CURLcode result) const {
  // A refusal recorded by a callback comes first, because the short write that stopped libcurl
  // only reports a generic write error.
  if (refusal_) return *refusal_;
  // CURLE_FILESIZE_EXCEEDED comes from the MAXFILESIZE_LARGE set in the constructor when an
  // announced length is too big.
  if (result == CURLE_FILESIZE_EXCEEDED && maximumBodyBytes_) return bodyTooLarge();
  return urlErrorFromCurl(result, errorText());
}

void Transfer::started() {
  markActivity();
}

std::optional<Transfer::Clock::time_point> Transfer::idleDeadline() const {
  if (!idleTimeout_) return std::nullopt;
  // The deadline moves forward with each markActivity; there is none when no idle limit was set.
  return lastActivity_ + *idleTimeout_;
}

bool Transfer::willFollow() const {
  if (!followsRedirects_) return false;
  const int s = response_.statusCode;
  // A head counts as a redirect to follow only when following is on, the code is one of these five
  // and a Location field is present. Its blank line then does not end the head.
  const bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
  return redirect && response_.headers.contains("Location");
}

void Transfer::headerLine(std::string_view raw) {
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  // Status parsing: "HTTP/1.1 404 Not Found" gives 404 and "HTTP/2 200" gives 200. Anything other
  // than three digits after the first space leaves 0.
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line: an interim or redirect head came before it.
    response_.headers = HTTPHeaders();
    response_.statusCode = 0;
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string digits(line.substr(space + 1, 3));
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        response_.statusCode = std::stoi(digits);
      }
    }
    return;
  }
  if (line.empty()) {
    if (headComplete_) return;  // the blank line after trailers
    // Interim 1xx heads and followed redirects are passed over; the next status line resets the
    // fields.
    if (response_.statusCode / 100 == 1 || willFollow()) return;
    headComplete_ = true;
    char* effective = nullptr;
    // The effective URL is the last one after redirects; if it does not parse, the request's URL
    // stays.
    if (curl_easy_getinfo(easy(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      if (auto u = URL::parse(effective)) response_.url = *u;
    }
    headReceived();
    return;
  }
  if (headComplete_) return;  // trailers are not part of the head
  auto colon = line.find(':');
  // Lines without a colon or with an empty name are dropped. Values are trimmed, and repeated
  // names are all kept in order through add.
  if (colon == std::string_view::npos || colon == 0) return;
  response_.headers.add(std::string(line.substr(0, colon)),
                        std::string(trimmed(line.substr(colon + 1))));
}

// A fallback for when headerLine never saw the final blank line: status and URL are taken from
// libcurl instead. Returns true only the first time, which tells the caller to call headReceived.
bool Transfer::ensureHead() {
  if (headComplete_) return false;
  headComplete_ = true;
  long status = 0;
  if (curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
    response_.statusCode = static_cast<int>(status);
  }
  char* effective = nullptr;
  if (curl_easy_getinfo(easy(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    if (auto u = URL::parse(effective)) response_.url = *u;
  }
  return true;
}

std::size_t Transfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  t->markActivity();
  t->headerLine(std::string_view(data, size * count));
  // Returning anything other than the full size would make libcurl abort the transfer.
  return size * count;
}

std::size_t Transfer::onWrite(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t n = size * count;
  t->markActivity();
  // Body bytes can arrive before the head is marked complete; the head is then completed and
  // handed on first.
  if (!t->headComplete_ && t->ensureHead()) t->headReceived();
  // The bytes up to a limit are handed on, nothing after it: a short count makes libcurl stop
  // the transfer.
  if (t->maximumBodyBytes_ && n > *t->maximumBodyBytes_ - t->bodyBytes_) {
    const std::size_t room = *t->maximumBodyBytes_ - t->bodyBytes_;
    t->bodyBytes_ += room;
    if (room == 0 || t->bodyReceived(std::string_view(data, room))) t->refuse(t->bodyTooLarge());
    return 0;
  }
  t->bodyBytes_ += n;
  // A false from bodyReceived stops libcurl with no refusal recorded here; StreamTransfer records
  // its own before returning false.
  if (!t->bodyReceived(std::string_view(data, n))) return 0;
  return n;
}

int Transfer::onProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
  auto* t = static_cast<Transfer*>(self);
  // libcurl calls this repeatedly even when nothing moves, so activity is marked only when a byte
  // count changes. Returning 0 lets the transfer go on.
  if (dlNow != t->lastDownloaded_ || ulNow != t->lastUploaded_) {
    t->lastDownloaded_ = dlNow;
    t->lastUploaded_ = ulNow;
    t->markActivity();
  }
  return 0;
}

}  // namespace nb
