/*
 * Splits a parsed URL into editable fields and rebuilds text from them. The constructor copies the
 * URL's pieces, decoding host and path, and remembers how both were written. url() reuses that
 * written form whenever the decoded field still equals what was parsed, checks the fields, joins
 * them into text and hands the text to URL::parse for a last check. Query and fragment stay
 * encoded, and the item and fragment setters encode decoded input into them.
 */
#include "platform/foundation/URLComponents.hpp"

#include "platform/foundation/URLSyntax.hpp"

namespace nb {

using namespace urlsyntax;

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
  std::optional<URL> url = URL::parse(text);
  if (!url) return std::nullopt;
  return URLComponents(*url);
}

URLComponents::URLComponents(const URL& url)
    : scheme(url.scheme_),
      percentEncodedUserInfo(url.userInfo_),
      port(url.port_),
      path(decodedOrRaw(url.path_)),
      percentEncodedQuery(url.query_),
      percentEncodedFragment(url.fragment_) {
  if (url.host_) {
    // An IP literal is kept as written, and parsedEncodedHost_ puts its brackets back so that an
    // unchanged host rebuilds as "[::1]".
    host = url.hostIsIPLiteral_ ? *url.host_ : decodedOrRaw(*url.host_);
    parsedHost_ = host;
    parsedEncodedHost_ = url.hostIsIPLiteral_ ? "[" + *url.host_ + "]" : *url.host_;
  }
  // Keeping the written path lets "/a%2Fb" survive a round trip: it decodes to "/a/b", and
  // encoding that with the path set, which allows "/", would give "/a/b".
  parsedPath_ = path;
  parsedEncodedPath_ = url.path_;
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
  // None only when there is no query at all; an empty query ("?") gives an empty list.
  if (!percentEncodedQuery) return std::nullopt;
  return splitQueryItems(*percentEncodedQuery);
}

void URLComponents::setQueryItems(std::optional<std::vector<URLQueryItem>> items) {
  if (!items) {
    percentEncodedQuery.reset();
    return;
  }
  std::string query;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const URLQueryItem& item = (*items)[i];
    if (i > 0) query += '&';
    query += percentEncode(item.name, kQueryItemExtra);
    // An item without a value writes only its name; "a&b" becomes "a%26b" because the item set
    // lacks "&", "=" and "+".
    if (item.value) query += "=" + percentEncode(*item.value, kQueryItemExtra);
  }
  percentEncodedQuery = std::move(query);
}

void URLComponents::setFragment(std::optional<std::string> decoded) {
  if (!decoded) {
    percentEncodedFragment.reset();
    return;
  }
  percentEncodedFragment = percentEncode(*decoded, kQueryExtra);
}

std::optional<URL> URLComponents::url() const {
  if (scheme && !isValidScheme(*scheme)) return std::nullopt;
  if (port && (!host || *port < 0 || *port > 65535)) return std::nullopt;
  if (percentEncodedUserInfo && (!host || !isWellFormed(*percentEncodedUserInfo, kUserInfoExtra))) {
    return std::nullopt;
  }
  if (percentEncodedQuery && !isWellFormed(*percentEncodedQuery, kQueryExtra)) {
    return std::nullopt;
  }
  if (percentEncodedFragment && !isWellFormed(*percentEncodedFragment, kQueryExtra)) {
    return std::nullopt;
  }

  std::string encodedPath =
      parsedPath_ && path == *parsedPath_ ? parsedEncodedPath_ : percentEncode(path, kPathExtra);
  // With a host, a path like "p" would run into the authority ("//hp"); without one, a leading
  // "//" would be read as an authority, and in a reference without a scheme a ':' in the first
  // segment would be read as a scheme ("a:b/c").
  if (host) {
    if (!encodedPath.empty() && encodedPath[0] != '/') return std::nullopt;
  } else {
    if (encodedPath.starts_with("//")) return std::nullopt;
    if (!scheme) {
      std::string_view first = std::string_view(encodedPath).substr(0, encodedPath.find('/'));
      if (first.find(':') != std::string_view::npos) return std::nullopt;
    }
  }

  std::string text;
  if (scheme) text += *scheme + ":";
  if (host) {
    text += "//";
    if (percentEncodedUserInfo) text += *percentEncodedUserInfo + "@";
    if (parsedHost_ && *host == *parsedHost_) {
      text += parsedEncodedHost_;
    } else if (host->find(':') != std::string::npos) {
      text += "[" + *host + "]";  // an IP literal; parsing below checks it
    } else {
      text += percentEncode(*host, kSubDelims);
    }
    if (port) text += ":" + std::to_string(*port);
  }
  text += encodedPath;
  if (percentEncodedQuery) text += "?" + *percentEncodedQuery;
  if (percentEncodedFragment) text += "#" + *percentEncodedFragment;
  // This parse refuses whatever the checks above let through, such as a bad IP literal.
  return URL::parse(text);
}

std::optional<std::string> URLComponents::string() const {
  std::optional<URL> u = url();
  if (!u) return std::nullopt;
  return u->absoluteString();
}

}  // namespace nb
