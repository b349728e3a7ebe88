#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"
#include "platform/search/SearchableItem.hpp"

namespace nb {

class DefaultsSuite;

// The application's entries for the desktop's search, kept in a defaults suite of their own so
// that the desktop's search finds them while the application sits in the background and after
// it was started just to answer a search. The desktop asks through the search providers on the
// application's bus name (GnomeShellSearchProvider, KRunnerRunner). Main thread only.
class SearchableIndex {
 public:
  // The index of the application: the suite "<bundle identifier>.search".
  static SearchableIndex& defaultIndex();

  explicit SearchableIndex(std::shared_ptr<DefaultsSuite> suite);

  // Adds the items, replacing any with the same unique identifier. Throws std::runtime_error
  // when the index cannot be written; then nothing is changed.
  void indexSearchableItems(const std::vector<SearchableItem>& items);
  // Removes every item of the given domains. Throws std::runtime_error when the index cannot
  // be written.
  void deleteSearchableItems(const std::vector<std::string>& domainIdentifiers);

  // Every item that has not expired at `now`.
  std::vector<SearchableItem> items(Date now) const;
  std::optional<SearchableItem> item(const std::string& uniqueIdentifier, Date now) const;
  // The items matching every term, ordered by title. No terms: nothing. A term must begin a
  // word of the title or be contained in a keyword, whatever the case: titles, keywords and
  // terms are compared by full Unicode case folding (text::foldedForSearch), so "STRASSE"
  // finds "Straße" and "MİCROSOFT" finds "Microsoft".
  std::vector<SearchableItem> search(const std::vector<std::string>& terms, Date now) const;
  // Of `candidates` (identifiers of an earlier search), those that still match `terms`.
  std::vector<std::string> refine(const std::vector<std::string>& candidates,
                                  const std::vector<std::string>& terms, Date now) const;

  static bool matches(const SearchableItem& item, const std::vector<std::string>& terms);

 private:
  std::vector<SearchableItem> load() const;
  void store(const std::vector<SearchableItem>& items);

  std::shared_ptr<DefaultsSuite> suite_;
};

}  // namespace nb
