/*
 * Keeps the Account pane's state in three fields: the last profile, the last failure text and a
 * loading flag. It fills them by awaiting an injectable fetch. loadProfile stamps each load with a
 * counter, so only the newest load writes its outcome. Every change goes through notify, which
 * runs the changed callback so a view can redraw. content() then picks one thing to show from
 * those fields in a fixed priority.
 */
#include "Nimbaro/service/AccountSettingsModel.hpp"

#include <exception>
#include <utility>

#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/service/APIError.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

// An empty fetch falls back to the shared API client's GET of profilePath, so fetch_ always holds
// a callable when loadProfile awaits it.
AccountSettingsModel::AccountSettingsModel(Fetch fetch) : fetch_(std::move(fetch)) {
  if (!fetch_) {
    fetch_ = [] { return APIClient::shared().get<ProfileResponse>(profilePath); };
  }
}

// A profile is kept when a later load fails, so after a success followed by a failure this still
// answers profile; only forgetProfile lets the error through.
AccountSettingsModel::Content AccountSettingsModel::content() const {
  if (loading_) return Content::loading;
  if (profile_) return Content::profile;
  if (error_) return Content::error;
  return Content::nothing;
}

std::vector<AccountSettingsModel::Row> AccountSettingsModel::rows(const ProfileResponse& profile) {
  std::vector<Row> out;
  if (profile.email) out.push_back({"Email", *profile.email});
  if (profile.user_id) out.push_back({"User ID", *profile.user_id});
  if (profile.is_admin.value_or(false)) out.push_back({"Role", "Admin"});
  return out;
}

void AccountSettingsModel::notify() const {
  if (changed) changed();
}

Task<void> AccountSettingsModel::loadProfile() {
  // Each call takes the next number. If loads 1 and 2 overlap and load 1 resumes last, it sees
  // lastLoad_ == 2 and returns without touching any field, leaving loading_ for load 2 to clear.
  const std::uint64_t load = ++lastLoad_;
  loading_ = true;
  notify();
  std::optional<ProfileResponse> loaded;
  std::optional<std::string> failure;
  try {
    ProfileResponse answer = co_await fetch_();
    loaded = std::move(answer);
  } catch (const APIError& e) {
    // An unauthenticated failure shows the fixed sign-in hint; any other API error shows its own
    // description.
    failure = e.kind() == APIError::Kind::unauthenticated ? std::string(signInHint)
                                                          : e.errorDescription();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (load != lastLoad_) co_return;  // a later load answers instead
  if (loaded) {
    profile_ = std::move(loaded);
    error_.reset();
  } else {
    // Only error_ changes here; an earlier profile stays in place.
    error_ = std::move(failure);
  }
  loading_ = false;
  notify();
}

void AccountSettingsModel::forgetProfile() {
  profile_.reset();
  notify();
}

void AccountSettingsModel::openProfile() {
  if (std::optional<URL> link = URL::parse(profileLink)) Workspace::shared().openURL(*link);
}

}  // namespace nb
