// The desktop's search finds an entry by any word of its title, by the beginning of a word and
// by its keyword, whatever case the user types it in: upper case, lower case or folded, alone
// or with the other words. Input: the title, a line feed, the keyword.
#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/search/SearchableIndex.hpp"

namespace {

// The words of a title as the index splits it.
std::vector<std::string> titleWordsOf(std::string_view title) {
  std::vector<std::string> out;
  std::string current;
  for (char c : title) {
    if (c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')') {
      if (!current.empty()) out.push_back(std::exchange(current, {}));
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

using CaseMapping = std::string (*)(std::string_view);

std::string unchanged(std::string_view s) {
  return std::string(s);
}

const CaseMapping kMappings[] = {&unchanged, &nb::text::uppercased, &nb::text::lowercased,
                                 &nb::text::folded};

// Single-word queries are checked for the first words only: each costs a pass over the title.
constexpr std::size_t kWordsAlone = 8;

}  // namespace

NB_FUZZ_TARGET(search_matching) {
  nb::fuzz::Input in(input);
  const std::string_view title = in.until('\n');
  const std::string_view keyword = in.rest();
  const std::string shown = nb::fuzz::escaped(input);

  nb::SearchableItem titled;
  titled.title = std::string(title);
  const std::vector<std::string> words = titleWordsOf(title);
  for (CaseMapping map : kMappings) {
    std::vector<std::string> query;
    for (const std::string& w : words) query.push_back(map(w));
    if (!query.empty()) {
      NB_FUZZ_EXPECT(nb::SearchableIndex::matches(titled, query), "all words missed: " + shown);
    }
    for (std::size_t i = 0; i < words.size() && i < kWordsAlone; ++i) {
      NB_FUZZ_EXPECT(nb::SearchableIndex::matches(titled, {query[i]}),
                     "missed the word " + nb::fuzz::escaped(query[i]) + ": " + shown);
    }
  }

  // The beginnings of the first word, cut between characters, in every case mapping: "ΟΔΟΣ"
  // finds "ΟΔΟΣΤ" although lower case ends it with a final sigma.
  if (!words.empty()) {
    for (std::size_t n = 1; n <= kWordsAlone; ++n) {
      const std::string beginning = nb::text::prefixGraphemes(words[0], n);
      for (CaseMapping map : kMappings) {
        NB_FUZZ_EXPECT(nb::SearchableIndex::matches(titled, {map(beginning)}),
                       "missed the beginning " + nb::fuzz::escaped(map(beginning)) + ": " + shown);
      }
      if (beginning.size() == words[0].size()) break;
    }
  }

  if (keyword.empty()) return;
  nb::SearchableItem keyworded;
  keyworded.keywords = {std::string(keyword)};
  for (CaseMapping map : kMappings) {
    NB_FUZZ_EXPECT(nb::SearchableIndex::matches(keyworded, {map(keyword)}),
                   "missed the keyword: " + shown);
  }
}
