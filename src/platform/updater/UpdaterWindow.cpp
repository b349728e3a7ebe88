/*
 * Drives one lazily built GTK window through the updater's states. Each public show method first
 * calls Impl::show, which builds the window on first use, sets the heading, text and spinner,
 * removes the previous state's buttons and forgets the previous close callback. Only after that
 * does the method add its own buttons, so this order must be kept. Impl::onClose is the only
 * shared state: the two progress states set it to their cancel callback, so closing the window
 * from its title bar also cancels, while a button click, a new state or dismiss clears it.
 */
#include "platform/updater/UpdaterWindow.hpp"

#include <gtkmm.h>

#include <filesystem>

#include "platform/ui/Workspace.hpp"

namespace nb {

struct UpdaterWindow::Impl {
  std::unique_ptr<Gtk::Window> window;
  // These pointers do not own their widgets. The widgets are made with make_managed and owned by
  // the window's child tree, so the pointers stay valid as long as window exists.
  Gtk::Box* column = nullptr;
  Gtk::Label* title = nullptr;
  Gtk::Label* detail = nullptr;
  Gtk::Spinner* spinner = nullptr;
  Gtk::Box* buttons = nullptr;
  // This runs when the user closes the window instead of pressing a button. Only the progress
  // states set it.
  std::function<void()> onClose;

  void ensureWindow() {
    if (window) return;
    window = std::make_unique<Gtk::Window>();
    window->set_title("Software Update");
    // A height of -1 leaves the height to the content, so only the width is fixed at 420.
    window->set_default_size(420, -1);
    window->set_resizable(false);
    // Closing hides the window instead of destroying it, so the same window and the widget
    // pointers above are reused by the next state.
    window->set_hide_on_close(true);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_margin(20);
    title = Gtk::make_managed<Gtk::Label>();
    title->add_css_class("title-3");
    title->set_xalign(0);
    title->set_wrap(true);
    detail = Gtk::make_managed<Gtk::Label>();
    detail->set_xalign(0);
    detail->set_wrap(true);
    detail->set_selectable(true);
    spinner = Gtk::make_managed<Gtk::Spinner>();
    buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    box->append(*title);
    box->append(*detail);
    box->append(*spinner);
    box->append(*buttons);
    column = box;
    window->set_child(*box);
    window->signal_close_request().connect(
        [this] {
          // The callback is moved out so that it runs at most once per close request.
          if (auto close = std::move(onClose)) close();
          // A moved-from std::function is not guaranteed to be empty, so it is reset explicitly.
          onClose = nullptr;
          // Returning false lets the close go ahead, and because hide_on_close is set, the close
          // becomes a hide.
          return false;
        },
        false);
  }

  void show(const std::string& heading, const std::string& text, bool busy) {
    ensureWindow();
    title->set_text(heading);
    detail->set_text(text);
    spinner->set_visible(busy);
    spinner->set_spinning(busy);
    // The window lets go of its default button before it goes: GTK would touch it afterwards.
    window->unset_default_widget();
    while (Gtk::Widget* child = buttons->get_first_child()) buttons->remove(*child);
    // Callers that want a close callback must set it after this call; otherwise a stale cancel
    // from an earlier state could fire.
    onClose = nullptr;
    window->present();
  }

  void addButton(const std::string& label, std::function<void()> action, bool suggested = false) {
    auto* b = Gtk::make_managed<Gtk::Button>(label);
    if (suggested) b->add_css_class("suggested-action");
    b->signal_clicked().connect([this, action = std::move(action)] {
      // The callback is cleared before the action runs, so a later close request cannot run a
      // cancel callback a second time after Cancel has already done so.
      onClose = nullptr;
      if (action) action();
    });
    buttons->append(*b);
    // The suggested button takes the focus, so that the selectable text shows no caret and
    // Enter answers.
    if (suggested) {
      window->set_default_widget(*b);
      b->grab_focus();
    }
  }

  void addCloseButton(const std::string& label = "OK") {
    // The close button is always the suggested one, so it takes the focus and answers Enter.
    addButton(
        label, [this] { window->set_visible(false); }, true);
  }
};

UpdaterWindow::UpdaterWindow() : impl_(std::make_unique<Impl>()) {}
UpdaterWindow::~UpdaterWindow() = default;

void UpdaterWindow::showCheckInProgress(std::function<void()> cancel) {
  impl_->show("Checking for updates…", "", true);
  impl_->addButton("Cancel", [this, cancel] {
    impl_->window->set_visible(false);
    if (cancel) cancel();
  });
  // This is set after addButton and show, because show resets it. The same cancel then runs
  // whether the user presses Cancel or closes the window.
  impl_->onClose = cancel;
}

void UpdaterWindow::showUpToDate(const SoftwareVersion& current) {
  impl_->show("You’re up to date!",
              "Nimbaro " + current.description() + " is the newest version available.", false);
  impl_->addCloseButton();
}

void UpdaterWindow::showUpdateFound(const UpdateItem& item, const SoftwareVersion& current,
                                    std::function<void()> download) {
  impl_->show("A new version of Nimbaro is available!",
              "Nimbaro " + item.version.description() + " is available — you have " +
                  current.description() + ".",
              false);
  if (item.releaseNotesURL) {
    // The URL is copied because the lambda outlives the call, while item is only a reference.
    const URL notes = *item.releaseNotesURL;
    impl_->addButton("Release Notes", [notes] { Workspace::shared().openURL(notes); });
  }
  impl_->addButton("Later", [this] { impl_->window->set_visible(false); });
  // Download is added last and is suggested, so it sits rightmost in the end-aligned row and
  // answers Enter. Unlike Later, it does not hide the window itself.
  impl_->addButton(
      "Download",
      [download] {
        if (download) download();
      },
      true);
}

void UpdaterWindow::showUpdateNotInstallable(const UpdateItem& item, const SoftwareVersion& current,
                                             const std::string& reason) {
  impl_->show("A new version of Nimbaro is available!",
              "Nimbaro " + item.version.description() + " is available — you have " +
                  current.description() + ".\n\n" + UpdaterWindow::notInstallableText(reason),
              false);
  if (item.releaseNotesURL) {
    const URL notes = *item.releaseNotesURL;
    impl_->addButton("Release Notes", [notes] { Workspace::shared().openURL(notes); });
  }
  impl_->addCloseButton();
}

std::string UpdaterWindow::notInstallableText(const std::string& reason) {
  // For example, the reason "it is read-only" gives "…cannot install updates: it is read-only. Get
  // the new version…". Because a period is added here, the reason should not end with one.
  return "This build of Nimbaro cannot install updates: " + reason +
         ". Get the new version where you got this one.";
}

void UpdaterWindow::showDownloadInProgress(const UpdateItem& item, std::function<void()> cancel) {
  impl_->show("Downloading update…", "Nimbaro " + item.version.description(), true);
  impl_->addButton("Cancel", [this, cancel] {
    impl_->window->set_visible(false);
    if (cancel) cancel();
  });
  impl_->onClose = cancel;
}

void UpdaterWindow::showDownloaded(const UpdateItem& item, const std::string& path) {
  impl_->show("Update downloaded",
              "Nimbaro " + item.version.description() +
                  " was downloaded and its signature verified:\n" + path +
                  "\n\nQuit Nimbaro and install it from there.",
              false);
  // For example, "/tmp/u/update.pkg" gives "/tmp/u". A bare file name gives an empty string.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  impl_->addButton("Show in Files", [folder] { Workspace::shared().openFile(folder); });
  impl_->addCloseButton("Done");
}

void UpdaterWindow::showError(const std::string& message) {
  impl_->show("Update Error", message, false);
  impl_->addCloseButton();
}

void UpdaterWindow::dismiss() {
  // This can be called before any state was shown, when no window exists yet. Clearing onClose
  // keeps a later close from cancelling anything.
  if (impl_->window) impl_->window->set_visible(false);
  impl_->onClose = nullptr;
}

}  // namespace nb
