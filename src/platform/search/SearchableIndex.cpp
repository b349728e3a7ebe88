/*
 * Keeps search items as one JSON array under "items" in a defaults suite and answers queries from
 * it. Every read loads and parses the whole array afresh. Every change loads it, edits it and
 * writes it back whole, so nothing is cached between calls. Entries that fail to parse are
 * skipped. Expiry is checked against the caller's `now` rather than pruned from storage. Matching
 * folds the title, keywords and terms alike, and every term has to match.
 */
#include "platform/search/SearchableIndex.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

constexpr const char* kItemsKey = "items";

// An item counts as expired from its date on, including at exactly that date; an item with no date
// never expires.
bool expired(const SearchableItem& item, Date now) {
  return item.expirationDate && *item.expirationDate <= now;
}

// Words of a title: runs of letters, digits and the ticker's own punctuation.
std::vector<std::string> words(const std::string& folded) {
  std::vector<std::string> out;
  std::string current;
  for (char c : folded) {
    // Only these characters separate words; others, such as '.', stay inside a word. For example,
    // a title folding to "apple inc. (aapl)" gives "apple", "inc." and "aapl".
    const bool separator = c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')';
    if (separator) {
      if (!current.empty()) out.push_back(std::exchange(current, {}));
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace

SearchableIndex& SearchableIndex::defaultIndex() {
  // Built on the first call. When the own suite cannot be opened, it falls back to the standard
  // suite, and the items are then stored among the application's other defaults.
  static SearchableIndex index([] {
    auto suite = DefaultsSuite::open(Bundle::main().bundleIdentifier() + ".search");
    return suite ? suite : DefaultsSuite::standard();
  }());
  return index;
}

SearchableIndex::SearchableIndex(std::shared_ptr<DefaultsSuite> suite) : suite_(std::move(suite)) {
  // A null suite is rejected here, so every other method can use suite_ without checking it.
  if (!suite_) throw std::invalid_argument("a search index needs a suite");
}

std::vector<SearchableItem> SearchableIndex::load() const {
  std::vector<SearchableItem> out;
  std::optional<Data> bytes = suite_->data(kItemsKey);
  if (!bytes) return out;
  const auto* chars = reinterpret_cast<const char*>(bytes->data());
  // Parses without exceptions; unreadable text gives a discarded value, which is not an array, so
  // corrupt data reads as an empty index.
  nlohmann::json j = nlohmann::json::parse(chars, chars + bytes->size(), nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& element : j) {
    try {
      out.push_back(SearchableItem::fromJSON(element));
    } catch (const std::invalid_argument&) {
      // An entry this version cannot read is left out of the results.
    }
  }
  return out;
}

void SearchableIndex::store(const std::vector<SearchableItem>& items) {
  nlohmann::json j = nlohmann::json::array();
  for (const SearchableItem& item : items) j.push_back(item.toJSON());
  std::string text;
  try {
    // dump throws for strings that are not valid UTF-8; that failure is reported as a
    // runtime_error like a failed write.
    text = j.dump();
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("search items cannot be written: ") + e.what());
  }
  // The suite logs why; the caller must not report the items as indexed.
  if (!suite_->set(kItemsKey, dataFromString(text))) {
    throw std::runtime_error("the search index cannot be written");
  }
}

void SearchableIndex::indexSearchableItems(const std::vector<SearchableItem>& items) {
  // Load, modify, store: the suite is untouched until store succeeds. Within one batch, a later
  // item with an identifier already in the batch replaces the earlier one, because the earlier one
  // is already in `all`.
  std::vector<SearchableItem> all = load();
  for (const SearchableItem& item : items) {
    auto same = std::find_if(all.begin(), all.end(), [&](const SearchableItem& i) {
      return i.uniqueIdentifier == item.uniqueIdentifier;
    });
    if (same != all.end()) {
      *same = item;
    } else {
      all.push_back(item);
    }
  }
  store(all);
}

void SearchableIndex::deleteSearchableItems(const std::vector<std::string>& domainIdentifiers) {
  std::vector<SearchableItem> all = load();
  // Removes by exact domainIdentifier. An empty list removes nothing, but the suite is still
  // written again.
  std::erase_if(all, [&](const SearchableItem& i) {
    return std::find(domainIdentifiers.begin(), domainIdentifiers.end(), i.domainIdentifier) !=
           domainIdentifiers.end();
  });
  store(all);
}

std::vector<SearchableItem> SearchableIndex::items(Date now) const {
  std::vector<SearchableItem> all = load();
  std::erase_if(all, [&](const SearchableItem& i) { return expired(i, now); });
  return all;
}

std::optional<SearchableItem> SearchableIndex::item(const std::string& uniqueIdentifier,
                                                    Date now) const {
  // The first item with this identifier wins; it is moved out of the temporary vector that items()
  // returns.
  for (SearchableItem& i : items(now)) {
    if (i.uniqueIdentifier == uniqueIdentifier) return std::move(i);
  }
  return std::nullopt;
}

bool SearchableIndex::matches(const SearchableItem& item, const std::vector<std::string>& terms) {
  // No terms never match, so an empty query lists nothing.
  if (terms.empty()) return false;
  // Folded, not lower-cased: lower case keeps "ß" apart from "SS" and a final "ς" apart from
  // "σ", so a query typed in capitals would miss such titles. Both sides fold alike, so a
  // Turkish keyboard's "İ" finds what "i" finds.
  const std::vector<std::string> titleWords = words(text::foldedForSearch(item.title));
  std::vector<std::string> keywords;
  for (const std::string& k : item.keywords) keywords.push_back(text::foldedForSearch(k));
  for (const std::string& rawTerm : terms) {
    const std::string term = text::foldedForSearch(rawTerm);
    // A term that folds to nothing is skipped; if every term does, the item matches.
    if (term.empty()) continue;
    // A title word has to start with the term, while a keyword may contain it anywhere. For
    // example, "ple" misses the title "Apple" but matches the keyword "apple".
    const bool inTitle = std::any_of(titleWords.begin(), titleWords.end(),
                                     [&](const auto& w) { return w.starts_with(term); });
    const bool inKeywords = std::any_of(keywords.begin(), keywords.end(), [&](const auto& k) {
      return k.find(term) != std::string::npos;
    });
    if (!inTitle && !inKeywords) return false;
  }
  return true;
}

std::vector<SearchableItem> SearchableIndex::search(const std::vector<std::string>& terms,
                                                    Date now) const {
  std::vector<SearchableItem> out;
  for (SearchableItem& i : items(now)) {
    if (matches(i, terms)) out.push_back(std::move(i));
  }
  // Titles compare byte by byte, so "Zeta" sorts before "alpha". std::sort is not stable, so items
  // with equal titles come in no fixed order.
  std::sort(out.begin(), out.end(),
            [](const SearchableItem& a, const SearchableItem& b) { return a.title < b.title; });
  return out;
}

std::vector<std::string> SearchableIndex::refine(const std::vector<std::string>& candidates,
                                                 const std::vector<std::string>& terms,
                                                 Date now) const {
  std::vector<std::string> out;
  // Loads the index once for all candidates. The candidates' order is kept, and a repeated
  // candidate appears twice.
  const std::vector<SearchableItem> all = items(now);
  for (const std::string& id : candidates) {
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const SearchableItem& i) { return i.uniqueIdentifier == id; });
    if (it != all.end() && matches(*it, terms)) out.push_back(id);
  }
  return out;
}

}  // namespace nb
