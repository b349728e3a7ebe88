/*
 * Persists the workspace payload as one JSON document in a defaults suite under `defaultsKey`.
 * `encode` and `decode` map `Payload`, `Workspace` and `Tab` to snake_case members through
 * `RecordEncoder` and `RecordDecoder`. At each of these levels, members the reader does not know
 * are kept in `otherMembers` and written back after the known ones, so a newer document's extra
 * fields survive a load and save. `load` returns a single-workspace default when nothing is
 * stored, decoding fails or the list is empty, and it renames the legacy default workspace and
 * saves at once. `save` refuses to overwrite a stored document of a higher schema version and
 * reports that through `UnsavedChangesAlert`.
 */
#include "Nimbaro/web/WorkspaceStore.hpp"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <stdexcept>

#include "Nimbaro/base/UnsavedChangesAlert.hpp"
#include "Nimbaro/shared/DecodingError.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/shared/RecordDecoder.hpp"
#include "Nimbaro/shared/RecordEncoder.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/UUID.hpp"

namespace nb {

namespace {

constexpr const char* kProductName = "Nimbaro";
// The name the built-in workspace had before it was named after the product.
constexpr const char* kLegacyDefaultName = "Default";

std::string key() {
  return std::string(WorkspaceStore::defaultsKey);
}

// The members of `object` whose field names (snake_case turned into camelCase, as the reader
// matches them) are none of `known`; null when there are none.
nlohmann::json otherMembersOf(const nlohmann::json& object,
                              std::initializer_list<std::string_view> known) {
  // A default-constructed json is null and stays null when every member is known; the first keyed
  // assignment turns it into an object.
  nlohmann::json other;
  for (auto it = object.begin(); it != object.end(); ++it) {
    // For example, a member `user_renamed` becomes `userRenamed` and is known, while `extra_field`
    // becomes `extraField`, is not in the list, and is kept under its original snake_case key.
    const std::string field = RecordDecoder::camelCaseFromSnakeCase(it.key());
    if (std::find(known.begin(), known.end(), field) == known.end()) other[it.key()] = it.value();
  }
  return other;
}

// `written` with the members a newer version wrote added back, after this version's own.
nlohmann::json withOtherMembers(nlohmann::json written, const nlohmann::json& other) {
  // A null `otherMembers` (nothing unknown was read) leaves the written object untouched.
  if (!other.is_object()) return written;
  for (auto it = other.begin(); it != other.end(); ++it) {
    // Only missing keys are added, so where an unknown member shares a name with one this version
    // writes, this version's value wins.
    if (!written.contains(it.key())) written[it.key()] = it.value();
  }
  return written;
}

nlohmann::json tabJSON(const WorkspaceStore::Tab& tab, const std::string& path) {
  return withOtherMembers(RecordEncoder(path)
                              .string("id", tab.id)
                              .string("title", tab.title)
                              .string("url", tab.url.absoluteString())
                              .string("ticker", tab.ticker)
                              .boolean("user_renamed", tab.userRenamed)
                              .take(),
                          tab.otherMembers);
}

nlohmann::json workspaceJSON(const WorkspaceStore::Workspace& w, const std::string& path) {
  RecordEncoder e(path);
  nlohmann::json tabs = nlohmann::json::array();
  for (std::size_t i = 0; i < w.tabs.size(); ++i) {
    // Each tab's encoder path is the workspace's `tabs` path with the tab's index appended.
    tabs.push_back(tabJSON(w.tabs[i], e.pathOf("tabs") + "[" + std::to_string(i) + "]"));
  }
  return withOtherMembers(e.string("id", w.id)
                              .string("name", w.name)
                              .date("created_at", w.createdAt)
                              .date("updated_at", w.updatedAt)
                              .member("tabs", std::move(tabs))
                              .string("active_tab_id", w.activeTabId)
                              .take(),
                          w.otherMembers);
}

// Members are matched after turning their snake_case names back into the camelCase field names.
WorkspaceStore::Tab readTab(const RecordDecoder& r) {
  const std::string urlText = r.string("url");
  std::optional<URL> url = URL::parse(urlText);
  // An unparsable URL throws, which fails the whole decode; `load` then falls back to the default
  // payload.
  if (!url) {
    throw DecodingError("Expected a URL at " + r.codingPath() + ".url but found \"" + urlText +
                        "\".");
  }
  // `ticker` and `userRenamed` are read with the optional readers, so a tab stored without them
  // still decodes.
  return WorkspaceStore::Tab{
      .id = r.string("id"),
      .title = r.string("title"),
      .url = std::move(*url),
      .ticker = r.optionalString("ticker"),
      .userRenamed = r.optionalBoolean("userRenamed"),
      .otherMembers = otherMembersOf(r.object(), {"id", "title", "url", "ticker", "userRenamed"}),
  };
}

WorkspaceStore::Workspace readWorkspace(const RecordDecoder& r) {
  // `activeTabId` is optional here, while every other field is required; a workspace missing one
  // of those fails the whole decode.
  return WorkspaceStore::Workspace{
      .id = r.string("id"),
      .name = r.string("name"),
      .createdAt = r.date("createdAt"),
      .updatedAt = r.date("updatedAt"),
      .tabs = r.objects<WorkspaceStore::Tab>("tabs", readTab),
      .activeTabId = r.optionalString("activeTabId"),
      .otherMembers = otherMembersOf(
          r.object(), {"id", "name", "createdAt", "updatedAt", "tabs", "activeTabId"}),
  };
}

// The schema version a stored document says it has, when it says so as a whole number.
std::optional<std::int64_t> storedSchemaVersion(const Data& bytes) {
  // Any failure, whether unparsable bytes or a missing or non-integer version, gives nullopt, and
  // `save` then overwrites the stored document.
  try {
    const nlohmann::json document = RecordDecoder::parse(stringFromData(bytes));
    return RecordDecoder(document, "", RecordDecoder::Keys::fromSnakeCase).integer("schemaVersion");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

const URL& WorkspaceStore::defaultURL() {
  // The function-local static is built once, on first use. If building it throws, it stays unbuilt
  // and the next call tries again.
  static const URL url = [] {
    const std::string text = Bundle::main().serviceBaseURLString() + "/stock-universe-dashboard";
    std::optional<URL> parsed = URL::parse(text);
    if (!parsed) throw std::logic_error("the service base URL gives no dashboard URL: " + text);
    return *parsed;
  }();
  return url;
}

WorkspaceStore::Workspace WorkspaceStore::defaultWorkspace() {
  const Date now = Date::now();
  // Each default payload gets a tab id from a fresh random UUID, so two defaults never share a tab
  // id.
  Tab tab{
      .id = "tab_" + UUID::random().uuidString(),
      .title = "Dashboard",
      .url = defaultURL(),
      .ticker = std::nullopt,
      .userRenamed = false,
  };
  // The id is copied before `tab` is moved into the list, because the moved-from tab can no longer
  // supply it.
  std::string tabId = tab.id;
  return Workspace{
      .id = std::string(defaultWorkspaceId),
      .name = kProductName,
      .createdAt = now,
      .updatedAt = now,
      .tabs = {std::move(tab)},
      .activeTabId = std::move(tabId),
  };
}

WorkspaceStore::Payload WorkspaceStore::defaultPayload() {
  return Payload{
      .schemaVersion = 1,
      .activeWorkspaceId = std::string(defaultWorkspaceId),
      .workspaces = {defaultWorkspace()},
  };
}

Data WorkspaceStore::encode(const Payload& payload) {
  RecordEncoder e;
  nlohmann::json workspaces = nlohmann::json::array();
  for (std::size_t i = 0; i < payload.workspaces.size(); ++i) {
    workspaces.push_back(
        workspaceJSON(payload.workspaces[i], "workspaces[" + std::to_string(i) + "]"));
  }
  // The top-level `otherMembers` are merged the same way as each workspace's and tab's.
  return RecordEncoder::bytes(
      withOtherMembers(e.integer("schema_version", payload.schemaVersion)
                           .string("active_workspace_id", payload.activeWorkspaceId)
                           .member("workspaces", std::move(workspaces))
                           .take(),
                       payload.otherMembers));
}

WorkspaceStore::Payload WorkspaceStore::decode(const Data& bytes) {
  // Parse and field errors propagate from here; `load` catches them.
  const nlohmann::json document = RecordDecoder::parse(stringFromData(bytes));
  const RecordDecoder r(document, "", RecordDecoder::Keys::fromSnakeCase);
  return Payload{
      .schemaVersion = r.integer("schemaVersion"),
      .activeWorkspaceId = r.string("activeWorkspaceId"),
      .workspaces = r.objects<Workspace>("workspaces", readWorkspace),
      .otherMembers =
          otherMembersOf(document, {"schemaVersion", "activeWorkspaceId", "workspaces"}),
  };
}

WorkspaceStore::Payload WorkspaceStore::load() {
  return load(*DefaultsSuite::appGroupOrStandard());
}

WorkspaceStore::Payload WorkspaceStore::load(DefaultsSuite& suite) {
  std::optional<Data> stored = suite.data(key());
  // With nothing stored, the default is returned without being saved; the first save writes it.
  if (!stored) return defaultPayload();

  Payload payload;
  try {
    payload = decode(*stored);
  } catch (const std::exception& e) {
    // The unreadable document stays until the next save replaces it.
    Log::app().error("WorkspaceStore decode failed: %s", e.what());
    // The fallback is not saved either, so the unreadable bytes stay in the suite until a save
    // replaces them.
    return defaultPayload();
  }
  // A document with an empty workspace list is treated as if nothing were stored.
  if (payload.workspaces.empty()) return defaultPayload();

  bool renamed = false;
  for (Workspace& w : payload.workspaces) {
    // Both the id and the old name must match, so a name the user chose for the default workspace
    // is left alone.
    if (w.id == defaultWorkspaceId && w.name == kLegacyDefaultName) {
      w.name = kProductName;
      w.updatedAt = Date::now();
      renamed = true;
    }
  }
  // The store writes during a load only after this rename; an unchanged load never writes.
  if (renamed) save(payload, suite);
  return payload;
}

void WorkspaceStore::save(const Payload& payload) {
  save(payload, *DefaultsSuite::appGroupOrStandard());
}

void WorkspaceStore::save(const Payload& payload, DefaultsSuite& suite) {
  Data bytes;
  try {
    bytes = encode(payload);
  } catch (const std::exception& e) {
    Log::app().error("WorkspaceStore encode failed: %s", e.what());
    // When encoding fails, nothing is written and the stored document stays as it was.
    return;
  }
  if (const std::optional<Data> stored = suite.data(key())) {
    const std::optional<std::int64_t> version = storedSchemaVersion(*stored);
    // Equal or lower stored versions are overwritten. For example, a stored version of 2 against a
    // payload at 1 refuses the save and reports "2" to the alert.
    if (version && *version > payload.schemaVersion) {
      Log::app().error(
          "WorkspaceStore save refused: the saved workspaces are of schema version %lld, newer "
          "than %lld, and stay as they are",
          static_cast<long long>(*version), static_cast<long long>(payload.schemaVersion));
      UnsavedChangesAlert::shared().report(
          {UnsavedChangesAlert::Cause::newerWorkspaces, "", std::to_string(*version)});
      return;
    }
  }
  // One value in one write: the suite commits it atomically, so a crash leaves either the
  // previous document or this one.
  suite.set(key(), std::move(bytes));
}

}  // namespace nb
