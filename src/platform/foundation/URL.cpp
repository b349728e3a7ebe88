/*
 * Parses and resolves URI references along RFC 3986 lines. URL::parse splits the text into scheme,
 * authority (user info, host, port), path, query and fragment, checks each part with the urlsyntax
 * character tests and keeps it in its encoded form; host, path and path components pass through
 * decodedOrRaw on the way out, except an IP literal host. parseEncodingInvalidCharacters escapes
 * stray bytes and then calls parse. resolving merges a reference with this URL and parses the
 * joined text again, so every URL these functions return has passed parse.
 */
#include "platform/foundation/URL.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "platform/foundation/URLSyntax.hpp"

namespace nb {

namespace {

using namespace urlsyntax;

// "[...]" contents: an IPv6 address (no zone) or an IPvFuture literal.
bool isValidIPLiteral(std::string_view s) {
  // Empty brackets "[]" name no host.
  if (s.empty()) return false;
  if (s[0] == 'v' || s[0] == 'V') {
    std::size_t dot = s.find('.');
    // An IPvFuture literal needs at least one hex digit after the v, a dot, and at least one
    // character after the dot: "v1.x" passes, while "v.x" and "v1." do not.
    if (dot == std::string_view::npos || dot == 1 || dot + 1 == s.size()) return false;
    for (std::size_t i = 1; i < dot; ++i) {
      if (!isHexDigit(s[i])) return false;
    }
    for (std::size_t i = dot + 1; i < s.size(); ++i) {
      char c = s[i];
      if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
    }
    return true;
  }
  // A longer text cannot be an IPv6 address; the bound also leaves buffer room for the terminating
  // NUL that inet_pton needs.
  if (s.size() >= INET6_ADDRSTRLEN) return false;
  // inet_pton reads a C string: it would stop at a NUL and take "::\0anything" for "::".
  // An IPv6 address holds only hex digits, colons and the dots of an IPv4 tail.
  for (char c : s) {
    if (!isHexDigit(c) && c != ':' && c != '.') return false;
  }
  char buffer[INET6_ADDRSTRLEN] = {};
  std::memcpy(buffer, s.data(), s.size());
  unsigned char address[16];
  // inet_pton returns 1 only for a valid address; a zone suffix such as "%eth0" already fails the
  // character check above.
  return inet_pton(AF_INET6, buffer, address) == 1;
}

// A host name whose escapes decode to control characters or to delimiters ("evil%00.a.b",
// "evil%2F.a.b") would name one host to a check of host() and another to the network code
// that reads the text, so such URLs are refused.
bool decodesToPlainHost(std::string_view host) {
  // A host without escapes is checked by isWellFormed alone.
  if (host.find('%') == std::string_view::npos) return true;
  std::optional<std::string> decoded = percentDecode(host);
  // A broken escape such as "%4" or "%zz" makes the host unusable.
  if (!decoded) return false;
  for (char c : *decoded) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return false;
    if (std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// Port digits; "" is allowed and means no port.
bool parsePort(std::string_view s, std::optional<int>& port) {
  port.reset();
  if (s.empty()) return true;
  long value = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
    // Checked after each digit, so a long digit string cannot overflow; "065535" gives 65535, and
    // "65536" is refused.
    if (value > 65535) return false;
  }
  port = static_cast<int>(value);
  return true;
}

// Appends the byte `c` as "%" and two upper-case hexadecimal digits.
void appendPercentEncoded(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  out.push_back('%');
  // Example: a space (0x20) becomes "%20".
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0x0F]);
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
  std::string in(input);
  std::string out;
  // Each branch consumes a prefix of in, and only the last branch moves text to out. Example:
  // "/a/b/../c" appends "/a" and "/b", then "/../c" leaves "/c" and cuts out back to "/a", giving
  // "/a/c".
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./")) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string("/") : in.substr(3);
      std::size_t cut = out.rfind('/');
      // Removes the last segment of out together with its slash; with no slash left, out becomes
      // empty, so ".." above the root does nothing.
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // The segment runs up to, but not including, the next slash; a leading slash belongs to it.
      std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      if (next == std::string::npos) next = in.size();
      out.append(in, 0, next);
      in.erase(0, next);
    }
  }
  return out;
}

}  // namespace

std::string percentEncode(std::string_view s, std::string_view allowedExtra) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // A NUL byte is always escaped, even when allowedExtra contains one.
    if (isUnreserved(c) || (c != '\0' && allowedExtra.find(c) != std::string_view::npos)) {
      out.push_back(c);
    } else {
      appendPercentEncoded(out, c);
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // A "%" without two hex digits after it makes the whole text undecodable. Decoded bytes may be
    // anything, NUL included, which callers such as decodesToPlainHost check.
    if (i + 2 >= s.size() || !isHexDigit(s[i + 1]) || !isHexDigit(s[i + 2])) return std::nullopt;
    out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
    i += 2;
  }
  return out;
}

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  URL url;
  url.text_ = std::string(text);
  std::size_t pos = 0;

  // A ":" before any "/", "?" or "#" ends the scheme; a relative reference may not hold one
  // in its first segment, so text that has one without a valid scheme is no URL.
  std::size_t stop = text.find_first_of(":/?#");
  // Example: "mailto:a@b" has its ":" first, giving scheme "mailto" and path "a@b"; in "a/b:c" the
  // "/" comes first, so there is no scheme and the text is a relative path.
  if (stop != std::string_view::npos && text[stop] == ':') {
    std::string_view scheme = text.substr(0, stop);
    if (!isValidScheme(scheme)) return std::nullopt;
    url.scheme_ = std::string(scheme);
    pos = stop + 1;
  }

  // The authority runs to the next "/", "?" or "#", so none of those can be part of a host.
  if (text.substr(pos).starts_with("//")) {
    pos += 2;
    std::size_t end = text.find_first_of("/?#", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view authority = text.substr(pos, end - pos);
    url.authority_ = std::string(authority);
    pos = end;

    std::string_view hostPort = authority;
    // The first "@" ends the user info; whatever follows is host and port.
    std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
      std::string_view userInfo = authority.substr(0, at);
      if (!isWellFormed(userInfo, kUserInfoExtra)) return std::nullopt;
      url.userInfo_ = std::string(userInfo);
      hostPort = authority.substr(at + 1);
    }

    std::string_view portText;
    if (hostPort.starts_with('[')) {
      std::size_t close = hostPort.find(']');
      // An unclosed bracket, or anything but ":port" after the closing bracket, refuses the URL.
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view literal = hostPort.substr(1, close - 1);
      if (!isValidIPLiteral(literal)) return std::nullopt;
      url.host_ = std::string(literal);
      url.hostIsIPLiteral_ = true;
      std::string_view rest = hostPort.substr(close + 1);
      if (!rest.empty()) {
        if (rest[0] != ':') return std::nullopt;
        portText = rest.substr(1);
      }
    } else {
      // Outside brackets the first ":" ends the host, and the rest must be port digits.
      std::size_t colon = hostPort.find(':');
      std::string_view host = hostPort.substr(0, colon);
      if (!isWellFormed(host, kSubDelims) || !decodesToPlainHost(host)) return std::nullopt;
      url.host_ = std::string(host);
      if (colon != std::string_view::npos) portText = hostPort.substr(colon + 1);
    }
    // An empty port after ":" is allowed and leaves port() empty.
    if (!parsePort(portText, url.port_)) return std::nullopt;
  }

  std::size_t pathEnd = text.find_first_of("?#", pos);
  if (pathEnd == std::string_view::npos) pathEnd = text.size();
  std::string_view path = text.substr(pos, pathEnd - pos);
  // Path, query and fragment are stored in their encoded form; parse only checks which characters
  // they use.
  if (!isWellFormed(path, kPathExtra)) return std::nullopt;
  url.path_ = std::string(path);
  pos = pathEnd;

  if (pos < text.size() && text[pos] == '?') {
    std::size_t queryEnd = text.find('#', pos + 1);
    if (queryEnd == std::string_view::npos) queryEnd = text.size();
    std::string_view query = text.substr(pos + 1, queryEnd - pos - 1);
    if (!isWellFormed(query, kQueryExtra)) return std::nullopt;
    url.query_ = std::string(query);
    pos = queryEnd;
  }
  if (pos < text.size() && text[pos] == '#') {
    std::string_view fragment = text.substr(pos + 1);
    // The fragment uses the same character set as the query.
    if (!isWellFormed(fragment, kQueryExtra)) return std::nullopt;
    url.fragment_ = std::string(fragment);
  }
  return url;
}

std::optional<URL> URL::parseEncodingInvalidCharacters(std::string_view text) {
  // Where the authority is, so that the brackets of an IP literal stay.
  std::size_t authorityStart = std::string_view::npos;
  std::size_t authorityEnd = std::string_view::npos;
  std::size_t afterScheme = 0;
  std::size_t stop = text.find_first_of(":/?#");
  if (stop != std::string_view::npos && text[stop] == ':' && isValidScheme(text.substr(0, stop))) {
    afterScheme = stop + 1;
  }
  if (text.substr(afterScheme).starts_with("//")) {
    authorityStart = afterScheme + 2;
    authorityEnd = text.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
  }

  std::string out;
  out.reserve(text.size());
  bool seenHash = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool inAuthority = i >= authorityStart && i < authorityEnd;
    bool keep = false;
    if (c == '%') {
      // A "%" that does not start a valid escape is itself escaped to "%25", so an existing escape
      // is never encoded twice.
      keep = i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
    } else if (c == '#') {
      // Only the first "#" outside the authority starts the fragment; every later one, and any
      // inside the authority, is escaped.
      keep = !seenHash && !inAuthority;
      seenHash = true;
    } else if (c == '[' || c == ']') {
      // Brackets stay only inside the authority, around an IP literal.
      keep = inAuthority;
    } else {
      keep = isUnreserved(c) || isSubDelim(c) || c == ':' || c == '/' || c == '?' || c == '@';
    }
    if (keep) {
      out.push_back(c);
    } else {
      appendPercentEncoded(out, c);
    }
  }
  return parse(out);
}

std::optional<std::string> URL::scheme() const {
  return scheme_;
}

std::optional<std::string> URL::host() const {
  if (!host_) return std::nullopt;
  // An IP literal comes back as written, without its brackets.
  if (hostIsIPLiteral_) return host_;
  return decodedOrRaw(*host_);
}

std::optional<int> URL::port() const {
  return port_;
}

std::string URL::path() const {
  std::string_view p = path_;
  // A trailing slash is dropped unless the path is "/" alone: "/a/b/" gives "/a/b".
  if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return decodedOrRaw(p);
}

std::string URL::percentEncodedPath() const {
  return path_;
}

std::optional<std::string> URL::query() const {
  return query_;
}

std::optional<std::string> URL::fragment() const {
  return fragment_;
}

std::vector<URLQueryItem> URL::queryItems() const {
  if (!query_) return {};
  return splitQueryItems(*query_);
}

std::vector<std::string> URL::pathComponents() const {
  std::vector<std::string> parts;
  std::string_view p = path_;
  while (!p.empty()) {
    std::size_t slash = p.find('/');
    std::string_view piece = p.substr(0, slash);
    // Empty pieces are skipped: "/a//b/" gives "a" and "b".
    if (!piece.empty()) parts.push_back(decodedOrRaw(piece));
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return parts;
}

std::optional<URL> URL::resolving(std::string_view reference) const {
  std::optional<URL> r = URL::parse(reference);
  // An empty reference stands for this very document.
  if (!r && reference.empty()) r = URL();
  if (!r) return std::nullopt;
  // A reference with its own scheme keeps all of its own parts, with only its dot segments
  // removed.
  if (r->scheme_) {
    std::string text = *r->scheme_ + ":";
    if (r->authority_) text += "//" + *r->authority_;
    std::string path = removeDotSegments(r->path_);
    if (!r->authority_ && path.starts_with("//")) path = "/." + path;
    text += path;
    if (r->query_) text += "?" + *r->query_;
    if (r->fragment_) text += "#" + *r->fragment_;
    return URL::parse(text);
  }
  // A relative reference needs a base with a scheme to resolve against.
  if (!scheme_) return std::nullopt;

  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  if (r->authority_) {
    authority = r->authority_;
    path = removeDotSegments(r->path_);
    query = r->query_;
  } else {
    authority = authority_;
    // An empty path (as in "?q" or "#f") keeps the base path, and also the base query unless the
    // reference has its own.
    if (r->path_.empty()) {
      path = path_;
      query = r->query_ ? r->query_ : query_;
    } else {
      if (r->path_.starts_with('/')) {
        path = removeDotSegments(r->path_);
      } else {
        std::string merged;
        if (authority_ && path_.empty()) {
          merged = "/" + r->path_;
        } else {
          std::size_t slash = path_.rfind('/');
          merged =
              (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + r->path_;
        }
        path = removeDotSegments(merged);
      }
      query = r->query_;
    }
  }
  std::string text = *scheme_ + ":";
  if (authority) text += "//" + *authority;
  // Without an authority a path may not start with "//": it would read as one.
  if (!authority && path.starts_with("//")) path = "/." + path;
  text += path;
  if (query) text += "?" + *query;
  // The fragment always comes from the reference, never from the base.
  if (r->fragment_) text += "#" + *r->fragment_;
  // The joined text is parsed again, so a result that does not parse gives none.
  return URL::parse(text);
}

}  // namespace nb
