#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/service/ProfileResponse.hpp"
#include "platform/async/Task.hpp"

namespace nb {

// What the Account pane shows, without the toolkit: the last profile loaded, the text of the
// last failure and whether a load is under way. Which of them the first section shows follows
// from their order: loading, then a profile, then an error.
class AccountSettingsModel {
 public:
  enum class Content { nothing, loading, profile, error };
  struct Row {
    std::string title;
    std::string value;
  };

  static constexpr const char* accountHeader = "Signed-in account";
  static constexpr const char* dashboardHeader = "Dashboard Profile";
  static constexpr const char* loadingText = "Loading profile…";
  static constexpr const char* openProfileTitle = "Open Profile in Dashboard";
  static constexpr const char* profileLink = "nimbaro://profile";
  static constexpr const char* profilePath = "/api/profile";
  static constexpr const char* dashboardCaption =
      "API keys, push webhooks, Plaid integrations, and AI-token usage are managed in the "
      "dashboard's Profile page.";
  static constexpr const char* signInHint =
      "Sign in inside the Nimbaro dashboard window — your account credentials sync to native "
      "automatically once Clerk authenticates. If you're already signed in, give it a moment for "
      "the bridge to push your token, then reopen this panel.";

  using Fetch = std::function<Task<ProfileResponse>()>;

  // `fetch` loads the profile (the service client's profile GET by default).
  explicit AccountSettingsModel(Fetch fetch = {});

  const std::optional<ProfileResponse>& profile() const { return profile_; }
  const std::optional<std::string>& error() const { return error_; }
  bool loading() const { return loading_; }
  Content content() const;
  // The labelled rows of a profile, each only when its value is there: "Email", "User ID",
  // and "Role" "Admin" only for an administrator.
  static std::vector<Row> rows(const ProfileResponse& profile);

  // Loads the profile and sets the three fields; `changed` runs after each change. A load
  // started while another is under way supersedes it: the earlier one's outcome is dropped.
  Task<void> loadProfile();
  // The page signed out: the profile shown belongs to nobody signed in any more, and a load
  // that fails next must not leave it on screen.
  void forgetProfile();
  // Opens the dashboard's profile page through the desktop (our own link).
  static void openProfile();

  std::function<void()> changed;

 private:
  void notify() const;

  Fetch fetch_;
  std::optional<ProfileResponse> profile_;
  std::optional<std::string> error_;
  bool loading_ = false;
  std::uint64_t lastLoad_ = 0;
};

}  // namespace nb
