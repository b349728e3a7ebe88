#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Data.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/URL.hpp"

namespace nb {

// The saved workspaces of the tab shell: one JSON document under "nbWorkspaces" in the App
// Group's defaults suite. Members are written in snake_case, absent optionals are left out and
// dates are ISO-8601 texts with whole seconds.
class WorkspaceStore {
 public:
  WorkspaceStore() = delete;

  struct Tab {
    std::string id;  // "tab_" + a new upper-case UUID
    std::string title;
    URL url;
    std::optional<std::string> ticker;
    std::optional<bool> userRenamed;  // true once the user gave the tab its own title
    // Members of a stored tab this version does not know (a newer version wrote them), as
    // read: written back as they were, so saving loses nothing. Null for none.
    nlohmann::json otherMembers{};

    bool operator==(const Tab&) const = default;
  };

  struct Workspace {
    std::string id;  // "wks_default" for the built-in one, else "wks_" + a new UUID
    std::string name;
    Date createdAt;
    Date updatedAt;
    std::vector<Tab> tabs;  // in display order
    std::optional<std::string> activeTabId;
    nlohmann::json otherMembers{};  // as in Tab

    bool operator==(const Workspace&) const = default;
  };

  struct Payload {
    // 1 for the documents this version makes; a stored document keeps its own, so a save of
    // what a newer version wrote still says which version's members it holds.
    std::int64_t schemaVersion = 1;
    std::string activeWorkspaceId;
    std::vector<Workspace> workspaces;  // in menu order
    nlohmann::json otherMembers{};      // as in Tab

    bool operator==(const Payload&) const = default;
  };

  static constexpr std::string_view defaultsKey = "nbWorkspaces";
  static constexpr std::string_view defaultWorkspaceId = "wks_default";
  // The dashboard page every new tab opens, under the service base URL; built on first use.
  static const URL& defaultURL();

  // The built-in workspace "Nimbaro" with one fresh "Dashboard" tab.
  static Workspace defaultWorkspace();
  // schemaVersion 1 with a fresh default workspace, selected.
  static Payload defaultPayload();

  // The saved document, or the default payload when nothing usable is stored (an unreadable one
  // is logged). Renames the built-in workspace from its old name "Default" and then saves once.
  // The plain form opens the App Group suite (or the standard suite) afresh at every call.
  static Payload load();
  static Payload load(DefaultsSuite& suite);
  // Replaces the stored document in one write; an encoding failure is logged and leaves the
  // previous document. A stored document of a newer schema version than the payload's (one
  // this version could not read) is never replaced by less: the save is refused, logged and
  // reported to UnsavedChangesAlert, and the document stays as that version left it.
  static void save(const Payload& payload);
  static void save(const Payload& payload, DefaultsSuite& suite);

  // The JSON form. encode() throws EncodingError; decode() throws DecodingError.
  static Data encode(const Payload& payload);
  static Payload decode(const Data& bytes);
};

}  // namespace nb
