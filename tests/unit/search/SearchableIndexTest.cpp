// The application's search entries as the desktop's search providers see them.
#include <gtest/gtest.h>

#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/search/SearchableIndex.hpp"
#include "support/RefusedWrites.hpp"
#include "support/ScopedICULocale.hpp"

namespace nb {
namespace {

// Builds an entry with a fixed description, so entries differ only in identifier, domain, title,
// keywords and optional expiry.
SearchableItem item(std::string id, std::string domain, std::string title,
                    std::vector<std::string> keywords = {}, std::optional<Date> expires = {}) {
  SearchableItem i;
  i.uniqueIdentifier = std::move(id);
  i.domainIdentifier = std::move(domain);
  i.title = std::move(title);
  i.contentDescription = "d";
  i.keywords = std::move(keywords);
  i.expirationDate = expires;
  return i;
}

class SearchableIndexTest : public testing::Test {
 protected:
  // The counter is shared by every test in the process, so each fixture opens a suite under a name
  // no other test in the run uses, and no stored entries carry over between tests.
  SearchableIndexTest() {
    static int counter = 0;
    suiteName = "nb.test.search." + std::to_string(++counter);
    suite = DefaultsSuite::open(suiteName);
    index = std::make_unique<SearchableIndex>(suite);
  }
  std::vector<std::string> ids(const std::vector<SearchableItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.uniqueIdentifier);
    return out;
  }
  std::string suiteName;
  std::shared_ptr<DefaultsSuite> suite;
  std::unique_ptr<SearchableIndex> index;
  // The fixed clock passed to every query. An entry whose expiry is before it, such as BRK.B with
  // Date(999), is left out of results.
  const Date now{1000};
};

TEST_F(SearchableIndexTest, IndexingReplacesByIdentifierAndDeletingTakesWholeDomains) {
  // The second call reuses identifier a, so it replaces that entry instead of adding one. Deleting
  // domain d1 then removes a and leaves only b.
  index->indexSearchableItems({item("a", "d1", "A"), item("b", "d2", "B")});
  index->indexSearchableItems({item("a", "d1", "A again")});
  EXPECT_EQ(index->item("a", now)->title, "A again");
  index->deleteSearchableItems({"d1"});
  EXPECT_EQ(ids(index->items(now)), (std::vector<std::string>{"b"}));
  // Another index on the same suite (another process) sees the same entries.
  EXPECT_EQ(ids(SearchableIndex(suite).items(now)), (std::vector<std::string>{"b"}));
}

TEST_F(SearchableIndexTest, MatchesWordBeginningsOfTheTitleAndPartsOfKeywords) {
  index->indexSearchableItems({
      item("1", "d", "NVDA — NVIDIA Corp.", {"NVDA", "NVIDIA Corp.", "nimbaro", "Strong Buy"}),
      item("2", "d", "AAPL — Apple Inc.", {"AAPL", "Apple Inc.", "nimbaro"}),
      item("3", "d", "BRK.B", {"BRK.B", "nimbaro"}, Date(999)),  // expired
  });
  struct Case {
    std::vector<std::string> terms;
    std::vector<std::string> ids;
  };
  // Several terms must all match one entry, so corp with apple finds nothing even though each
  // matches a different entry. "ppl" finds entry 2 only inside its keyword "Apple Inc.", and an
  // empty term list or a match on an expired entry finds nothing.
  const Case cases[] = {
      {{"nvda"}, {"1"}},
      {{"NVI"}, {"1"}},
      {{"apple", "inc"}, {"2"}},
      {{"nimbaro"}, {"2", "1"}},
      {{"strong"}, {"1"}},
      {{"corp", "apple"}, {}},
      {{"brk"}, {}},
      {{}, {}},
      {{"ppl"}, {"2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(index->search(c.terms, now)), c.ids) << testing::PrintToString(c.terms);
  }
  // refine keeps the given identifiers whose entries match the terms. An identifier with no entry,
  // such as gone, is dropped without error.
  EXPECT_EQ(index->refine({"1", "2", "gone"}, {"nvidia"}, now), (std::vector<std::string>{"1"}));
}

// Case is compared by full case folding: lower-casing alone keeps "ß" apart from "SS" and the
// final "ς" apart from "σ".
TEST_F(SearchableIndexTest, MatchesWhateverTheCaseByFullCaseFolding) {
  index->indexSearchableItems({
      item("street", "d", "STR — Straße AG", {"STR", "Straße AG"}),
      item("road", "d", "ΟΔΟΣΤ — Οδοστρωτήρας", {"ΟΔΟΣΤ"}),
      item("sigma", "d", "ΚΟΣ", {"ΚΟΣ"}),
  });
  struct Case {
    std::vector<std::string> terms;
    std::vector<std::string> ids;
  };
  // STRASSEN is longer than anything the folded title or keywords contain, so it finds nothing. A
  // term must fit inside an entry, not merely share a beginning with it.
  const Case cases[] = {
      {{"STRASSE"}, {"street"}}, {{"strasse"}, {"street"}},
      {{"STRAẞE"}, {"street"}},  {{"straße"}, {"street"}},
      {{"Strass"}, {"street"}},  {{"RASSE"}, {"street"}},
      {{"STRASSEN"}, {}},        {{"ΟΔΟΣ"}, {"road"}},
      {{"οδος"}, {"road"}},      {{"ΟΔΟΣΤ"}, {"road"}},
      {{"οδοστ"}, {"road"}},     {{"ΟΔΟΣΤΡ"}, {"road"}},
      {{"κοσ"}, {"sigma"}},      {{"ΚΟΣ"}, {"sigma"}},
      {{"κος"}, {"sigma"}},      {{"ΟΔΟΣΤ", "οδος"}, {"road"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(index->search(c.terms, now)), c.ids) << testing::PrintToString(c.terms);
  }
}

// A Turkish keyboard types the dotted capital "İ" where an English one types "I": both find
// the same entries, whatever the process's locale, and so do the lower-case forms.
TEST_F(SearchableIndexTest, TheDottedCapitalIFindsWhatIFinds) {
  index->indexSearchableItems({
      item("msft", "d", "MSFT — Microsoft Corp.", {"MSFT", "Microsoft Corp.", "nimbaro"}),
      item("ist", "d", "ISCTR — İş Bankası", {"ISCTR", "İş Bankası"}),
  });
  struct Case {
    const char* term;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"microsoft", {"msft"}}, {"MİCROSOFT", {"msft"}}, {"MICROSOFT", {"msft"}},
      {"Mİcro", {"msft"}},     {"nİmbaro", {"msft"}},   {"iş", {"ist"}},
      {"İŞ", {"ist"}},         {"IŞ", {"ist"}},         {"ısctr", {}},  // the dotless ı stays apart
  };
  // Every case runs under three ICU locales, so a case mapping that depended on the process locale
  // would show up as a differing result.
  for (const char* locale : {"en_US", "tr_TR", "de_DE"}) {
    const test::ScopedICULocale scoped(locale);
    for (const Case& c : cases) {
      EXPECT_EQ(ids(index->search({c.term}, now)), c.ids) << c.term << " under " << locale;
    }
  }
}

TEST_F(SearchableIndexTest, UnreadableStoredEntriesAreLeftOut) {
  // The first stored object has only an id, so it is dropped entirely. The second holds a number
  // among its keywords, and only that keyword is dropped while the rest of the entry is kept.
  suite->set("items", dataFromString(R"([{"id":"x"},{"id":"a","domain":"d","title":"A",)"
                                     R"("description":"","keywords":["k",3]}])"));
  const auto items = index->items(now);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].keywords, (std::vector<std::string>{"k"}));
  // Stored data that is not JSON at all gives an empty list, not an error.
  suite->set("items", dataFromString("not json"));
  EXPECT_TRUE(index->items(now).empty());
}

TEST_F(SearchableIndexTest, AnIndexThatCannotBeWrittenThrowsAndKeepsWhatItHad) {
  index->indexSearchableItems({item("a", "d1", "A")});
  // Writes to this suite are refused from here on. Both the index and the delete call must throw
  // runtime_error and leave the earlier entry a in place.
  test::refuseWrites(suiteName);
  EXPECT_THROW(index->indexSearchableItems({item("b", "d1", "B")}), std::runtime_error);
  EXPECT_THROW(index->deleteSearchableItems({"d1"}), std::runtime_error);
  EXPECT_EQ(ids(index->items(now)), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace nb
