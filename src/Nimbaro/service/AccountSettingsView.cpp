/*
 * Builds the Account pane with gtkmm over an AccountSettingsModel held in a private Impl. The
 * first section is a box that showAccount empties and refills from the model on every change. The
 * second is a button that opens the dashboard profile link. Mapping the widget starts a load and
 * subscribes to the page's sign-in notification; unmapping unsubscribes and cancels the load. The
 * model's changed callback captures the Impl by reference, so the destructor clears it before the
 * Impl goes.
 */
#include "Nimbaro/service/AccountSettingsView.hpp"

#include <gtkmm.h>

#include "Nimbaro/base/SettingsFormView.hpp"
#include "Nimbaro/service/PageSignIn.hpp"
#include "Nimbaro/service/PaneStyle.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/SymbolImage.hpp"

namespace nb {

namespace {

// Takes the model as a shared_ptr by value, so the coroutine frame keeps the model alive while the
// load is suspended, even if the pane is destroyed meanwhile.
Task<void> load(std::shared_ptr<AccountSettingsModel> model) {
  co_await model->loadProfile();
}

}  // namespace

struct AccountSettingsView::Impl {
  explicit Impl(AccountSettingsModel::Fetch fetch)
      : model(std::make_shared<AccountSettingsModel>(std::move(fetch))) {}

  // Shared with the load task, which ends (cancelled) after the pane when it goes first.
  std::shared_ptr<AccountSettingsModel> model;
  SettingsFormView form;
  Gtk::Box account{Gtk::Orientation::VERTICAL, 8};
  TaskHandle loading;
  // The page signing in or out while the pane is shown.
  NotificationCenter::ObserverToken signIn;

  // Cancels the load under way before spawning the next one. The model's load counter also
  // discards an earlier load's outcome if it still completes.
  void reload() {
    loading.cancel();
    loading = spawn(load(model));
  }
  // On sign-out the old profile is dropped before reloading. If the reload then fails, the error
  // shows instead of the previous user's details.
  void signInChanged(bool signedIn) {
    if (!signedIn) model->forgetProfile();
    reload();
  }

  // Removes every child, then adds the widgets for the current Content case; the switch covers all
  // four cases.
  void showAccount() {
    while (Gtk::Widget* child = account.get_first_child()) account.remove(*child);
    switch (model->content()) {
      case AccountSettingsModel::Content::nothing:
        break;
      case AccountSettingsModel::Content::loading: {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->set_valign(Gtk::Align::CENTER);
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        row->append(*spinner);
        row->append(*Gtk::make_managed<Gtk::Label>(AccountSettingsModel::loadingText));
        account.append(*row);
        break;
      }
      case AccountSettingsModel::Content::profile:
        // content() returns profile only when profile() holds a value, so the dereference holds
        // here.
        for (const AccountSettingsModel::Row& r : AccountSettingsModel::rows(*model->profile())) {
          auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
          auto* title = Gtk::make_managed<Gtk::Label>(r.title);
          title->set_xalign(0);
          auto* value = Gtk::make_managed<Gtk::Label>(r.value);
          value->set_hexpand(true);
          value->set_xalign(1);
          value->set_selectable(true);
          // Matches the title text produced by AccountSettingsModel::rows. The id is drawn
          // monospace and dimmed on a single line, ellipsized in the middle, so a long id keeps
          // both ends visible.
          if (r.title == "User ID") {
            value->add_css_class("monospace");
            value->add_css_class("dim-label");
            value->set_single_line_mode(true);
            value->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
          }
          row->append(*title);
          row->append(*value);
          account.append(*row);
        }
        break;
      case AccountSettingsModel::Content::error: {
        auto* text = Gtk::make_managed<Gtk::Label>(*model->error());
        text->set_xalign(0);
        text->set_wrap(true);
        text->add_css_class("caption");
        text->add_css_class("nb-bearish");
        account.append(*text);
        break;
      }
    }
    // The row is hidden when the box is empty: the nothing case, or a profile whose rows()
    // returned none.
    setRowVisible(account, account.get_first_child() != nullptr);
  }
};

AccountSettingsView::AccountSettingsView(AccountSettingsModel::Fetch fetch)
    : impl_(std::make_unique<Impl>(std::move(fetch))) {
  Impl& d = *impl_;
  SettingsFormView& form = d.form;
  installPaneColors();

  form.addSection(AccountSettingsModel::accountHeader);
  form.addWideRow(d.account);

  form.addSection(AccountSettingsModel::dashboardHeader);
  auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  label->set_valign(Gtk::Align::CENTER);
  label->append(*Gtk::make_managed<Gtk::Image>(
      Gio::ThemedIcon::create(SymbolImage::iconNameOrFallback("person.crop.rectangle"))));
  label->append(*Gtk::make_managed<Gtk::Label>(AccountSettingsModel::openProfileTitle));
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_child(*label);
  AccessibleText::symbolAndText(*button);
  button->set_halign(Gtk::Align::START);
  button->signal_clicked().connect([] { AccountSettingsModel::openProfile(); });
  form.addWideRow(*button);
  form.addCaption(AccountSettingsModel::dashboardCaption);

  // Every model change redraws the first section.
  d.model->changed = [&d] { d.showAccount(); };
  d.showAccount();
  // One load each time the pane is shown; one still under way when it goes is cancelled.
  // While it is shown, the page signing in or out loads again: the pane may have been shown
  // (and told the user to sign in) before the page had handed over its token.
  form.widget().signal_map().connect([&d] {
    d.reload();
    // The token is replaced on each map, and unmap removes it first, so at most one observer is
    // registered per showing.
    d.signIn = NotificationCenter::defaultCenter().addObserver(
        PageSignIn::didChangeNotification, [&d](const Notification& n) {
          // An object that is not a bool counts as signed out, just like false.
          const bool* signedIn = std::any_cast<bool>(&n.object);
          d.signInChanged(signedIn && *signedIn);
        });
  });
  form.widget().signal_unmap().connect([&d] {
    NotificationCenter::defaultCenter().removeObserver(d.signIn);
    d.signIn = {};
    // Cancels the load so it does not finish while the pane is hidden.
    d.loading.cancel();
  });
}

// Removes the observer here too, because the view can be destroyed while still mapped, before
// unmap has run. Clearing changed before cancelling keeps a task that still holds the shared model
// from calling into the destroyed Impl.
AccountSettingsView::~AccountSettingsView() {
  NotificationCenter::defaultCenter().removeObserver(impl_->signIn);
  impl_->model->changed = nullptr;
  impl_->loading.cancel();
}

Gtk::Widget& AccountSettingsView::widget() {
  return impl_->form.widget();
}

const AccountSettingsModel& AccountSettingsView::model() const {
  return *impl_->model;
}

}  // namespace nb
