/*
 * Turns the feed's XML into UpdateItem values and picks the newest. parse checks the <feed> root
 * and passes each <release> child to parseRelease, with a 1-based index that error messages quote.
 * The first faulty release throws and ends the whole read. The signature is only carried along for
 * UpdateDownloader, and isAllowedURL also guards the feed's own address in Updater.
 */
#include "platform/updater/UpdateFeed.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/foundation/Text.hpp"
#include "platform/foundation/WebOrigin.hpp"

namespace nb {

namespace {

// Strips leading and trailing white space, so an indented "\n  2.1.0\n" gives "2.1.0"; a missing
// child gives an empty string.
std::string trimmedText(const pugi::xml_node& node) {
  std::string s = node.text().as_string();
  const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notBlank));
  s.erase(std::find_if(s.rbegin(), s.rend(), notBlank).base(), s.end());
  return s;
}

// A text that URL::parse rejects and a URL with a disallowed scheme or host throw the same
// message, naming the release and the field.
URL allowedURL(const std::string& text, const char* what, int index) {
  const std::optional<URL> url = URL::parse(text);
  if (!url || !UpdateFeed::isAllowedURL(*url)) {
    throw UpdateFeed::Error("release " + std::to_string(index) + ": " + what +
                            " is not an https address: " + text::quotedForMessage(text));
  }
  return *url;
}

UpdateItem parseRelease(const pugi::xml_node& release, int index) {
  const std::string where = "release " + std::to_string(index) + ": ";
  const std::string shortVersion = trimmedText(release.child("version"));
  const std::string build = trimmedText(release.child("build"));
  // A missing <version> or <build> arrives here as an empty string; whatever parse rejects throws,
  // so one bad release fails the whole feed.
  const std::optional<SoftwareVersion> version = SoftwareVersion::parse(shortVersion, build);
  if (!version) {
    throw UpdateFeed::Error(where + "bad version " + text::quotedForMessage(shortVersion) +
                            " or build " + text::quotedForMessage(build));
  }

  const pugi::xml_node download = release.child("download");
  if (!download) throw UpdateFeed::Error(where + "no <download> element");
  URL downloadURL = allowedURL(download.attribute("url").as_string(), "download url", index);

  // Lower-casing first accepts upper-case digits from the feed and stores the lower-case form that
  // UpdateDownloader::sha256 produces.
  std::string sha256 = text::lowercased(download.attribute("sha256").as_string());
  const bool hex = sha256.size() == 64 && std::all_of(sha256.begin(), sha256.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                   });
  if (!hex) throw UpdateFeed::Error(where + "sha256 is not 64 hexadecimal digits");

  std::optional<std::uint64_t> length;
  if (const pugi::xml_attribute a = download.attribute("length")) {
    const std::string s = a.as_string();
    std::uint64_t n = 0;
    // from_chars takes only decimal digits: "12kB" fails on end, a sign fails with ec, and a value
    // above 2^64-1 fails with result_out_of_range.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
      throw UpdateFeed::Error(where + "length is not a number: " + text::quotedForMessage(s));
    }
    length = n;
  }

  // The signature is checked once the file is in (a release without one is announced, but its
  // download is refused).
  std::optional<std::string> signature;
  if (const pugi::xml_attribute a = download.attribute("edSignature")) signature = a.as_string();

  std::optional<URL> notes;
  if (const pugi::xml_node n = release.child("releaseNotes")) {
    notes = allowedURL(trimmedText(n), "release notes", index);
  }
  return UpdateItem{*version,          std::move(notes),  std::move(downloadURL),
                    std::move(sha256), std::move(length), std::move(signature)};
}

}  // namespace

std::vector<UpdateItem> UpdateFeed::parse(std::string_view xml) {
  pugi::xml_document doc;
  // pugixml expands only the predefined entities, so a DOCTYPE in the feed cannot pull in
  // other files or blow up in size.
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    throw Error(std::string("not well-formed XML at offset ") + std::to_string(parsed.offset) +
                ": " + parsed.description());
  }
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "feed") throw Error("the document's root is not <feed>");

  std::vector<UpdateItem> items;
  int index = 1;
  for (const pugi::xml_node release : root.children("release")) {
    items.push_back(parseRelease(release, index++));
  }
  return items;
}

std::optional<UpdateItem> UpdateFeed::newest(const std::vector<UpdateItem>& items) {
  if (items.empty()) return std::nullopt;
  // max_element keeps the first of equal maxima, so two releases of one version resolve to the
  // earlier one in the document.
  return *std::max_element(
      items.begin(), items.end(),
      [](const UpdateItem& a, const UpdateItem& b) { return a.version < b.version; });
}

bool UpdateFeed::isAllowedURL(const URL& url) {
  const std::optional<std::string> scheme = url.scheme();
  const std::optional<std::string> host = url.host();
  // Schemes compare case-insensitively, so "HTTPS" passes; a URL with no host or an empty host is
  // refused whatever its scheme.
  if (!scheme || !host || host->empty()) return false;
  const std::string s = text::lowercased(*scheme);
  return s == "https" || (s == "http" && WebOrigin::isLoopbackHost(*host));
}

}  // namespace nb
