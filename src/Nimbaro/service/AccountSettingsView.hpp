#pragma once

#include <memory>

#include "Nimbaro/service/AccountSettingsModel.hpp"
#include "platform/ui/View.hpp"

namespace nb {

// The Account pane: the signed-in user's e-mail, id and (for administrators) role as the
// service reports them, loaded each time the pane is shown, and the way to the dashboard's
// profile page.
class AccountSettingsView final : public View {
 public:
  // `fetch` loads the profile (the service client's profile GET by default).
  explicit AccountSettingsView(AccountSettingsModel::Fetch fetch = {});
  ~AccountSettingsView() override;

  Gtk::Widget& widget() override;
  const AccountSettingsModel& model() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
