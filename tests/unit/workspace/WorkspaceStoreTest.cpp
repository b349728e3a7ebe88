/*
 * Tests WorkspaceStore, which encodes the workspace payload (its workspaces, their tabs and the
 * active ids) as compact snake_case JSON in a data value under one defaults key, and decodes it
 * back. Each test opens a new defaults suite and captures the log, and samplePayload supplies two
 * workspaces whose dates can carry a fraction of a second. When the value is absent, is not data,
 * has no workspaces or cannot be decoded, load gives the built-in default payload. It logs only
 * decode failures and leaves the stored bytes alone, except when it renames the legacy workspace
 * name once and saves. save keeps a newer schema version and its unknown members when it can read
 * them, and refuses to overwrite a newer document it cannot read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/log/Logger.hpp"

namespace nb {
namespace {

using Payload = WorkspaceStore::Payload;
using Workspace = WorkspaceStore::Workspace;
using Tab = WorkspaceStore::Tab;
using json = nlohmann::json;

// The key is copied into a std::string once so every suite call uses the same text.
const std::string kKey(WorkspaceStore::defaultsKey);
constexpr const char* kDecodeFailed = "WorkspaceStore decode failed: ";

// The result is dereferenced without a check, so only literal URLs known to parse are passed in.
URL url(const char* text) {
  return *URL::parse(text);
}

// 2025-03-04T15:09:26Z and a day later.
constexpr double kT0 = 1741100966;
constexpr double kT1 = kT0 + 86400;

// The fraction is added only to the main workspace's dates. Encoding keeps whole seconds, so
// samplePayload(0.75) reads back equal to samplePayload(0). The research workspace has no tabs and
// no active tab, which covers the empty and absent cases.
Payload samplePayload(double fraction = 0) {
  Tab plain{"tab_1", "Dashboard", url("https://nimbaro.app/stock-universe-dashboard"), std::nullopt,
            std::nullopt};
  Tab full{"tab_2", "My AAPL", url("https://nimbaro.app/stock/AAPL?range=1y#chart"), "AAPL", true};
  Workspace main{"wks_default",        "Nimbaro",     Date(kT0 + fraction),
                 Date(kT1 + fraction), {plain, full}, "tab_2"};
  Workspace research{"wks_9", "Research", Date(kT0), Date(kT0), {}, std::nullopt};
  return Payload{1, "wks_default", {main, research}};
}

// The encoded bytes are parsed into json so that cases can edit members before storing the
// document.
json documentOf(const Payload& p) {
  return json::parse(stringFromData(WorkspaceStore::encode(p)));
}

class WorkspaceStoreTest : public testing::Test {
 protected:
  // The suite is opened by a member initializer, so each test gets one before its body runs.
  std::shared_ptr<DefaultsSuite> suite = freshSuite();
  LogCapture log;

  // The static counter runs across all tests, so suite names such as nb.test.workspaces.3 never
  // repeat in one process.
  static std::shared_ptr<DefaultsSuite> freshSuite() {
    static int counter = 0;
    return DefaultsSuite::open("nb.test.workspaces." + std::to_string(++counter));
  }
  // Documents are stored as data values, the only stored form load decodes.
  void store(const json& document) { suite->set(kKey, dataFromString(document.dump())); }
  std::optional<Data> stored() const { return suite->data(kKey); }

  // An ASSERT failing inside this static helper returns only from the helper; the calling test
  // keeps running.
  static void expectDefaultPayload(const Payload& p) {
    EXPECT_EQ(p.schemaVersion, 1);
    EXPECT_EQ(p.activeWorkspaceId, "wks_default");
    ASSERT_EQ(p.workspaces.size(), 1u);
    EXPECT_EQ(p.workspaces[0].id, "wks_default");
    EXPECT_EQ(p.workspaces[0].name, "Nimbaro");
    ASSERT_EQ(p.workspaces[0].tabs.size(), 1u);
    EXPECT_EQ(p.workspaces[0].tabs[0].title, "Dashboard");
  }
};

// The 0.75 seconds are lost on the round trip, so the read payload equals the whole-second sample
// but not the one written.
TEST_F(WorkspaceStoreTest, RoundTripKeepsEverythingButTheFractionOfASecond) {
  const Payload written = samplePayload(0.75);
  WorkspaceStore::save(written, *suite);
  const Payload read = WorkspaceStore::load(*suite);
  EXPECT_EQ(read, samplePayload(0)) << "dates come back in whole seconds";
  EXPECT_NE(read, written);
  EXPECT_EQ(log.records().size(), 0u);
}

// Re-dumping the parsed text gives the same text only when there is no whitespace and the members
// are already in the key order that nlohmann's default object sorts them into.
TEST_F(WorkspaceStoreTest, WritesCompactSnakeCaseJSONWithoutAbsentOptionals) {
  const std::string text = stringFromData(WorkspaceStore::encode(samplePayload(0.5)));
  EXPECT_EQ(text, json::parse(text).dump()) << "compact: no indentation or blanks";

  // Absent optionals are left out rather than written as null: research has no active_tab_id, and
  // tab_1 has no ticker or user_renamed.
  const json expected = json::parse(R"({
    "schema_version": 1,
    "active_workspace_id": "wks_default",
    "workspaces": [
      {"id": "wks_default", "name": "Nimbaro",
       "created_at": "2025-03-04T15:09:26Z", "updated_at": "2025-03-05T15:09:26Z",
       "active_tab_id": "tab_2",
       "tabs": [
         {"id": "tab_1", "title": "Dashboard",
          "url": "https://nimbaro.app/stock-universe-dashboard"},
         {"id": "tab_2", "title": "My AAPL",
          "url": "https://nimbaro.app/stock/AAPL?range=1y#chart",
          "ticker": "AAPL", "user_renamed": true}
       ]},
      {"id": "wks_9", "name": "Research",
       "created_at": "2025-03-04T15:09:26Z", "updated_at": "2025-03-04T15:09:26Z", "tabs": []}
    ]
  })");
  EXPECT_EQ(json::parse(text), expected);
}

// change edits the sample document before it is stored, and readable says whether load should
// accept the result.
struct DocumentCase {
  const char* name;
  std::function<void(json&)> change;
  bool readable;
};

// The fixture is mixed in so each parameterized case gets its own suite and log capture.
class WorkspaceDocumentTest : public WorkspaceStoreTest,
                              public testing::WithParamInterface<DocumentCase> {};

// A readable document loads as written; anything else gives the default payload, logs once and
// leaves the stored bytes alone.
TEST_P(WorkspaceDocumentTest, ReadsOnlyWellFormedDocuments) {
  const DocumentCase& c = GetParam();
  json document = documentOf(samplePayload());
  c.change(document);
  store(document);
  // Taking a copy of the bytes before load lets the test show that load writes nothing, whether it
  // succeeds or fails.
  const std::optional<Data> before = stored();

  const Payload loaded = WorkspaceStore::load(*suite);

  EXPECT_EQ(stored(), before);
  if (c.readable) {
    EXPECT_EQ(loaded.workspaces.size(), 2u);
    EXPECT_EQ(loaded.workspaces[0].tabs.size(), 2u);
    EXPECT_EQ(log.countContaining(kDecodeFailed), 0u);
  } else {
    expectDefaultPayload(loaded);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, LogLevel::Error);
    EXPECT_EQ(log.records()[0].category, "app");
    // rfind with position 0 checks that the message starts with the prefix, not merely that it
    // contains it.
    EXPECT_EQ(log.records()[0].message.rfind(kDecodeFailed, 0), 0u) << log.records()[0].message;
  }
}

// These helpers return references, so the case lambdas edit the document in place.
json& tab0(json& d) {
  return d["workspaces"][0]["tabs"][0];
}
json& tab1(json& d) {
  return d["workspaces"][0]["tabs"][1];
}
json& ws0(json& d) {
  return d["workspaces"][0];
}

// Any integral schema version loads, even the float 2.0, but a string or 1.5 does not. A null
// optional counts as absent. Dates must be whole-second ISO 8601 with a zone, and an offset is
// allowed. URLs must be non-empty strings that parse. Booleans, strings and arrays are strictly
// typed, and missing required members fail. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Documents, WorkspaceDocumentTest,
    testing::Values(
        DocumentCase{"AsWritten", [](json&) {}, true},
        DocumentCase{"OtherSchemaVersion", [](json& d) { d["schema_version"] = 7; }, true},
        DocumentCase{"IntegralFloatSchemaVersion", [](json& d) { d["schema_version"] = 2.0; },
                     true},
        DocumentCase{"UnknownMembersIgnored",
                     [](json& d) {
                       d["future"] = {{"x", 1}};
                       tab0(d)["favicon"] = "f.png";
                     },
                     true},
        DocumentCase{"NullOptionals",
                     [](json& d) {
                       tab1(d)["ticker"] = nullptr;
                       tab1(d)["user_renamed"] = nullptr;
                       ws0(d)["active_tab_id"] = nullptr;
                     },
                     true},
        DocumentCase{"DateWithOffset",
                     [](json& d) { ws0(d)["created_at"] = "2025-03-04T10:09:26-05:00"; }, true},
        DocumentCase{"FractionalSeconds",
                     [](json& d) { ws0(d)["created_at"] = "2025-03-04T15:09:26.123Z"; }, false},
        DocumentCase{"DateOnly", [](json& d) { ws0(d)["updated_at"] = "2025-03-04"; }, false},
        DocumentCase{"DateWithoutZone",
                     [](json& d) { ws0(d)["updated_at"] = "2025-03-04T15:09:26"; }, false},
        DocumentCase{"DateAsNumber", [](json& d) { ws0(d)["updated_at"] = kT0; }, false},
        DocumentCase{"BadURL", [](json& d) { tab0(d)["url"] = "https://nimbaro.app/a b"; }, false},
        DocumentCase{"EmptyURL", [](json& d) { tab0(d)["url"] = ""; }, false},
        DocumentCase{"URLAsObject",
                     [](json& d) {
                       tab0(d)["url"] = {{"relative", "/x"}};
                     },
                     false},
        DocumentCase{"UserRenamedAsString", [](json& d) { tab1(d)["user_renamed"] = "true"; },
                     false},
        DocumentCase{"UserRenamedAsNumber", [](json& d) { tab1(d)["user_renamed"] = 1; }, false},
        DocumentCase{"TickerAsNumber", [](json& d) { tab1(d)["ticker"] = 42; }, false},
        DocumentCase{"SchemaVersionAsString", [](json& d) { d["schema_version"] = "1"; }, false},
        DocumentCase{"SchemaVersionFractional", [](json& d) { d["schema_version"] = 1.5; }, false},
        DocumentCase{"NameAsNumber", [](json& d) { ws0(d)["name"] = 3; }, false},
        DocumentCase{"TabsAsObject", [](json& d) { ws0(d)["tabs"] = json::object(); }, false},
        DocumentCase{"TabAsString", [](json& d) { ws0(d)["tabs"][0] = "tab_1"; }, false},
        DocumentCase{"WorkspacesAsObject", [](json& d) { d["workspaces"] = json::object(); },
                     false},
        DocumentCase{"MissingSchemaVersion", [](json& d) { d.erase("schema_version"); }, false},
        DocumentCase{"MissingActiveWorkspace", [](json& d) { d.erase("active_workspace_id"); },
                     false},
        DocumentCase{"NullActiveWorkspace", [](json& d) { d["active_workspace_id"] = nullptr; },
                     false},
        DocumentCase{"MissingTabs", [](json& d) { ws0(d).erase("tabs"); }, false},
        DocumentCase{"MissingCreatedAt", [](json& d) { ws0(d).erase("created_at"); }, false},
        DocumentCase{"MissingTabTitle", [](json& d) { tab0(d).erase("title"); }, false},
        DocumentCase{"MissingTabId", [](json& d) { tab1(d).erase("id"); }, false},
        DocumentCase{"TopLevelArray", [](json& d) { d = json::array({d}); }, false}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

// Moving the member to its camelCase name still loads the same payload, so camelCase names are
// accepted when reading.
TEST_F(WorkspaceStoreTest, MemberNamesAreMatchedAfterTurningSnakeCaseBack) {
  json document = documentOf(samplePayload());
  // A camelCase member name is already what the snake_case conversion produces.
  document["activeWorkspaceId"] = document["active_workspace_id"];
  document.erase("active_workspace_id");
  store(document);
  EXPECT_EQ(WorkspaceStore::load(*suite), samplePayload());
}

// Truncated JSON gives the default payload and one log line, and the broken text stays stored byte
// for byte.
TEST_F(WorkspaceStoreTest, TextThatIsNotJSONIsUnreadable) {
  suite->set(kKey, dataFromString("{\"schema_version\": 1,"));
  expectDefaultPayload(WorkspaceStore::load(*suite));
  EXPECT_EQ(log.countContaining(kDecodeFailed), 1u);
  EXPECT_EQ(stringFromData(*stored()), "{\"schema_version\": 1,");
}

// An absent key gives the default without writing anything. A string value is not data, so it also
// gives the default, silently, and the string is left as it was.
TEST_F(WorkspaceStoreTest, AbsentOrNonDataValueGivesTheDefaultSilently) {
  expectDefaultPayload(WorkspaceStore::load(*suite));
  EXPECT_FALSE(suite->object(kKey).has_value()) << "loading writes nothing";

  const std::string asText = documentOf(samplePayload()).dump();
  suite->set(kKey, asText);  // a string, not a data value
  expectDefaultPayload(WorkspaceStore::load(*suite));
  EXPECT_EQ(suite->object(kKey), std::optional<DefaultsValue>(asText));
  EXPECT_EQ(log.records().size(), 0u);
}

// A document that decodes but has no workspaces gives the default payload without logging and
// without touching the stored bytes.
TEST_F(WorkspaceStoreTest, EmptyWorkspaceListGivesTheDefaultAndKeepsTheDocument) {
  json document = documentOf(samplePayload());
  document["workspaces"] = json::array();
  store(document);
  const std::optional<Data> before = stored();
  expectDefaultPayload(WorkspaceStore::load(*suite));
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(log.records().size(), 0u);
}

// The workspace named "Default" with the built-in id is renamed on load. Its updatedAt becomes now
// and createdAt is kept, and the result is saved. Because the saved date has whole seconds, it is
// compared with the floored start time.
TEST_F(WorkspaceStoreTest, LegacyDefaultNameIsRenamedAndSavedOnce) {
  Payload legacy = samplePayload();
  legacy.workspaces[0].name = "Default";
  store(documentOf(legacy));
  const Date before = Date::now();

  const Payload first = WorkspaceStore::load(*suite);

  ASSERT_EQ(first.workspaces.size(), 2u);
  EXPECT_EQ(first.workspaces[0].name, "Nimbaro");
  // The stored time may be truncated below the exact start, so the lower bound is the floor of
  // that start.
  EXPECT_GE(first.workspaces[0].updatedAt.timeIntervalSince1970(),
            std::floor(before.timeIntervalSince1970()));
  EXPECT_EQ(first.workspaces[0].createdAt, Date(kT0));
  EXPECT_EQ(first.workspaces[1], legacy.workspaces[1]) << "other workspaces untouched";
  const Payload saved = WorkspaceStore::decode(*stored());
  EXPECT_EQ(saved.workspaces[0].name, "Nimbaro");
  EXPECT_EQ(saved.workspaces[0].updatedAt.timeIntervalSince1970(),
            std::floor(first.workspaces[0].updatedAt.timeIntervalSince1970()));

  // Store the same document in another layout: a second load that saved again would replace it.
  const std::string reformatted = json::parse(stringFromData(*stored())).dump(2);
  // The indented layout differs from what save writes, so unchanged bytes after the next load
  // prove that load did not save again.
  suite->set(kKey, dataFromString(reformatted));
  const Payload second = WorkspaceStore::load(*suite);
  EXPECT_EQ(stringFromData(*stored()), reformatted) << "nothing left to rename, nothing saved";
  EXPECT_EQ(second, saved);
}

// A rename needs both the built-in id and the exact old name. Another id, a different case, a
// trailing space or the already renamed name each load unchanged, with nothing saved.
TEST_F(WorkspaceStoreTest, RenameNeedsTheBuiltInIdAndTheExactOldName) {
  struct Case {
    const char* id;
    const char* name;
  };
  for (const Case& c : {Case{"wks_other", "Default"}, Case{"wks_default", "default"},
                        Case{"wks_default", "Default "}, Case{"wks_default", "Nimbaro"}}) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.name);
    Payload p = samplePayload();
    p.workspaces[0].id = c.id;
    p.workspaces[0].name = c.name;
    store(documentOf(p));
    const std::optional<Data> before = stored();
    EXPECT_EQ(WorkspaceStore::load(*suite), p);
    EXPECT_EQ(stored(), before);
  }
}

// A NaN date and a title that is not valid UTF-8 both fail to encode. Each failed save logs once
// and leaves the previous bytes in place.
TEST_F(WorkspaceStoreTest, FailedEncodingIsLoggedAndKeepsThePreviousDocument) {
  WorkspaceStore::save(samplePayload(), *suite);
  const std::optional<Data> before = stored();

  Payload broken = samplePayload();
  broken.workspaces[1].updatedAt = Date(std::nan(""));
  WorkspaceStore::save(broken, *suite);
  Payload notUTF8 = samplePayload();
  notUTF8.workspaces[0].tabs[0].title = "bad \xFF byte";
  WorkspaceStore::save(notUTF8, *suite);

  EXPECT_EQ(stored(), before);
  EXPECT_EQ(log.countContaining("WorkspaceStore encode failed: "), 2u);
  EXPECT_EQ(WorkspaceStore::load(*suite), samplePayload());
}

// The default URL is the bundle's service base followed by the dashboard path. The single tab's id
// is "tab_" plus an upper-case UUID, new on every call. createdAt equals updatedAt, and the
// workspace's active tab is that tab.
TEST_F(WorkspaceStoreTest, DefaultWorkspaceHasOneFreshDashboardTab) {
  EXPECT_EQ(WorkspaceStore::defaultURL().absoluteString(),
            Bundle::main().serviceBaseURLString() + "/stock-universe-dashboard");
  const Workspace w = WorkspaceStore::defaultWorkspace();
  EXPECT_EQ(w.id, "wks_default");
  EXPECT_EQ(w.name, "Nimbaro");
  EXPECT_EQ(w.createdAt, w.updatedAt);
  ASSERT_EQ(w.tabs.size(), 1u);
  const Tab& t = w.tabs[0];
  // 4 characters for the "tab_" prefix plus the 36-character UUID text.
  ASSERT_EQ(t.id.size(), 4u + 36u);
  EXPECT_EQ(t.id.rfind("tab_", 0), 0u);
  EXPECT_TRUE(UUID::parse(t.id.substr(4)));
  EXPECT_EQ(t.id.substr(4).find_first_of("abcdef"), std::string::npos) << "upper-case UUID text";
  EXPECT_EQ(t.title, "Dashboard");
  EXPECT_EQ(t.url, WorkspaceStore::defaultURL());
  EXPECT_EQ(t.ticker, std::nullopt);
  EXPECT_EQ(t.userRenamed, false);
  EXPECT_EQ(w.activeTabId, t.id);
  EXPECT_NE(WorkspaceStore::defaultWorkspace().tabs[0].id, t.id) << "new tab id every time";

  const json tab = documentOf(Payload{1, "wks_default", {w}})["workspaces"][0]["tabs"][0];
  // An explicit false is written, while an absent ticker leaves its member out.
  EXPECT_EQ(tab["user_renamed"], false) << "false is written, unlike an absent value";
  EXPECT_FALSE(tab.contains("ticker"));
}

// A document a newer version wrote: a higher schema version and members this version does not
// know, at every level.
json newerDocument() {
  // Starts from the sample and adds unknown members at the top level, on the first workspace and
  // on the second tab.
  json d = documentOf(samplePayload());
  d["schema_version"] = 2;
  d["layout"] = {{"split", "vertical"}};
  ws0(d)["color"] = "#EA580C";
  tab1(d)["pinned"] = true;
  tab1(d)["scroll_position"] = 840;
  return d;
}

// A readable newer document loads with version 2. When the edited payload is saved, the version
// and the unknown members come back. The tab's members stay with that tab even though it moved to
// the front, and the new workspace gets none. Nothing is logged.
TEST_F(WorkspaceStoreTest, ANewerDocumentKeepsItsVersionAndTheMembersThisVersionDoesNotKnow) {
  store(newerDocument());
  Payload p = WorkspaceStore::load(*suite);
  ASSERT_EQ(p.workspaces.size(), 2u);
  EXPECT_EQ(p.schemaVersion, 2);

  // A change this version makes: a renamed tab, a new workspace, a closed tab.
  p.workspaces[0].tabs[1].title = "Apple";
  // Closing the first tab moves the renamed tab to index 0 in the payload.
  p.workspaces[0].tabs.erase(p.workspaces[0].tabs.begin());
  p.workspaces.push_back(Workspace{"wks_new", "New", Date(kT1), Date(kT1), {}, std::nullopt});
  WorkspaceStore::save(p, *suite);

  json expected = newerDocument();
  tab1(expected)["title"] = "Apple";
  ws0(expected)["tabs"].erase(0);
  expected["workspaces"].push_back({{"id", "wks_new"},
                                    {"name", "New"},
                                    {"created_at", "2025-03-05T15:09:26Z"},
                                    {"updated_at", "2025-03-05T15:09:26Z"},
                                    {"tabs", json::array()}});
  EXPECT_EQ(json::parse(stringFromData(*stored())), expected);
  EXPECT_EQ(log.countContaining("WorkspaceStore"), 0u);
  EXPECT_EQ(WorkspaceStore::load(*suite), p);
}

// A newer document this version cannot read loads as the default with one log line. Both saves
// after it are refused with the exact message and leave the bytes untouched.
TEST_F(WorkspaceStoreTest, ANewerDocumentThisVersionCannotReadIsNeverReplaced) {
  json newer = newerDocument();
  // The tabs become an object instead of an array, which fails decoding.
  ws0(newer)["tabs"] = {{"groups", json::array()}};  // a form this version cannot read
  store(newer);
  const std::optional<Data> before = stored();

  Payload p = WorkspaceStore::load(*suite);
  expectDefaultPayload(p);
  EXPECT_EQ(log.countContaining(kDecodeFailed), 1u);
  p.workspaces[0].name = "Mine";
  WorkspaceStore::save(p, *suite);
  WorkspaceStore::save(samplePayload(), *suite);

  EXPECT_EQ(stored(), before);
  // count matches whole messages, so this checks the exact refusal text for each of the two saves.
  EXPECT_EQ(log.count("WorkspaceStore save refused: the saved workspaces are of schema version 2, "
                      "newer than 1, and stay as they are"),
            2u);

  // An unreadable document of this version (or of none) is replaced by the next save.
  for (const json& version : {json(1), json("2"), json()}) {
    // With the stored version set to 1, a string or no version, save replaces the document. The
    // refusal applies only to an integer version above this one.
    json unreadable = newer;
    if (version.is_null()) {
      unreadable.erase("schema_version");
    } else {
      unreadable["schema_version"] = version;
    }
    store(unreadable);
    WorkspaceStore::save(samplePayload(), *suite);
    EXPECT_EQ(WorkspaceStore::decode(*stored()), samplePayload()) << version;
  }
}

// The overloads that take no suite use the suite opened with the bundle's App Group identifier.
TEST_F(WorkspaceStoreTest, PlainLoadAndSaveUseTheAppGroupSuite) {
  WorkspaceStore::save(samplePayload());
  auto group = DefaultsSuite::open(Bundle::main().appGroupIdentifier());
  ASSERT_TRUE(group);
  ASSERT_TRUE(group->data(kKey).has_value());
  EXPECT_EQ(WorkspaceStore::decode(*group->data(kKey)), samplePayload());
  EXPECT_EQ(WorkspaceStore::load(), samplePayload());
}

}  // namespace
}  // namespace nb
