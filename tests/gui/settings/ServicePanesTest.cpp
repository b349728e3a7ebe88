// The Notifications and Account panes in real windows: the permission status row in each
// state, the switches bound to the settings store, and the profile as the local service
// reports it (or fails to). Each state is saved as a screenshot.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/service/AccountSettingsView.hpp"
#include "Nimbaro/service/AlertsSettingsModel.hpp"
#include "Nimbaro/service/AlertsSettingsView.hpp"
#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/log/Logger.hpp"
#include "platform/notify/AuthorizationPromptDialog.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"
#include "support/TempDir.hpp"
#include "support/WidgetTree.hpp"

namespace nb {
namespace {

using test::GuiTest;

using test::findAll;

// Whether the widget and every parent up to the window are visible.
bool shownOnScreen(Gtk::Widget& w) {
  // A label inside a hidden box or row still reports its own visible flag as set, so each level up
  // to the top is checked; the loop stops at the first hidden one.
  for (Gtk::Widget* p = &w; p; p = p->get_parent()) {
    if (!p->get_visible()) return false;
  }
  return true;
}

// Collects the text of each label under the root that is shown and not empty, in the order findAll
// returns them. The tests use it both for checks and to print what the pane showed when a check
// fails.
std::vector<std::string> visibleTexts(Gtk::Widget& root) {
  std::vector<std::string> out;
  for (Gtk::Label* l : findAll<Gtk::Label>(root)) {
    if (shownOnScreen(*l) && !l->get_text().empty()) out.push_back(l->get_text());
  }
  return out;
}

// Matches a whole label text exactly: "Notifications allowed" is not found in a label that reads
// "Notifications allowed now", and text in a hidden label does not count.
bool shows(Gtk::Widget& root, const std::string& text) {
  const auto texts = visibleTexts(root);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Compares the button's own label property exactly and returns the first match in findAll order,
// or nullptr when no button has that label.
Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& label) {
  for (Gtk::Button* b : findAll<Gtk::Button>(root)) {
    if (b->get_label().raw() == label) return b;
  }
  return nullptr;
}

// Sets an environment variable while it lives, then puts back what was there.
class ScopedEnvironmentVariable {
 public:
  // The old value is kept only when the variable was set, so the destructor can tell "was unset"
  // apart from "was set to an empty string".
  ScopedEnvironmentVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    // The old value is copied into previous_ before setenv runs, because setenv may change the
    // storage that getenv's pointer refers to.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
  }
  // Puts the old value back, or removes the variable when it was unset before, so later cases and
  // tests see the environment they started with.
  ~ScopedEnvironmentVariable() {
    if (previous_) {
      setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  // Copying is deleted because each copy would restore the variable again when it is destroyed,
  // possibly after a newer value had been set.
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  // Empty when the variable did not exist before the constructor ran.
  std::optional<std::string> previous_;
};

// A random UUID in the suite name gives each fixture its own defaults, so an answer one test
// stores is not read by the next.
std::shared_ptr<DefaultsSuite> freshSuite() {
  return DefaultsSuite::open("panes-gui-" + UUID::random().uuidString());
}

// Hosts one pane at a time in a window of its own and saves screenshots of it.
class ServicePanesTest : public GuiTest {
 protected:
  // The window goes before GuiTest::TearDown runs, so nothing of the pane is still on screen while
  // the base fixture ends.
  void TearDown() override {
    if (window) window->hide();
    window.reset();
    GuiTest::TearDown();
  }

  // The window does not own the content. Callers keep the pane alive and unset it from the window
  // before the pane is destroyed, which is what each case loop does at its end.
  void host(Gtk::Widget& content) {
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(560, 520);
    window->set_child(content);
    window->present();
    // Waits until the window has a width, that is until it has been laid out, before any test
    // looks at the widgets. An ASSERT in this helper ends only the helper, not the calling test.
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_width() > 0; }));
  }

  void screenshot(const std::string& name) {
    // Lets pending layout and redraws finish, so the screenshot shows the state that was just
    // checked.
    drainMainLoop();
    EXPECT_TRUE(test::saveScreenshot(*window, test::artifactsDir("settings") / (name + ".png")));
  }

  // Null between cases; host replaces it each time.
  std::unique_ptr<Gtk::Window> window;
};

class NotificationsPaneTest : public ServicePanesTest {
 protected:
  // Stores the answer string under the center's own authorization key, as if an earlier request
  // had been answered that way.
  void setStored(const char* answer) {
    suite->set(std::string(UserNotificationCenter::authorizationKey), std::string(answer));
  }

  // Members are built in declaration order, so suite exists before settings and center are built
  // on it; moving suite below them would hand both an empty pointer.
  std::shared_ptr<DefaultsSuite> suite = freshSuite();
  SettingsStore settings{suite};
  UserNotificationCenter center{suite};
};

TEST_F(NotificationsPaneTest, ShowsEachPermissionStatusWithItsSymbolAndButtons) {
  // A desktop whose notification settings program is installed (here a stand-in that notes
  // how it was started).
  const test::TempDir bin("nb-panes-bin");
  // The script appends its arguments to this file, so the file exists only once the pane has
  // actually started the program.
  const std::filesystem::path started = bin.path() / "started.txt";
  {
    const std::filesystem::path program = bin.path() / "gnome-control-center";
    // The script appends one line holding its arguments to started.txt; the path is single-quoted
    // so that the shell does not split it.
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" >> '" << started.string() << "'\n";
    // owner_all includes the execute bit, which the launch needs.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  // One row per permission state: what is stored, the desktop reported, the expected icon and
  // colour class, and which of the three buttons must be visible.
  struct Case {
    const char* stored;   // null: never asked
    const char* desktop;  // XDG_CURRENT_DESKTOP
    const char* name;
    const char* symbol;
    const char* colorClass;
    bool allow;
    bool openSettings;
    bool request;
  };
  // The GNOME denied case is the only one with openSettings set, so started.txt ends up with a
  // single line, which is checked after the loop.
  const std::vector<Case> cases = {
      {nullptr, "XFCE", "notifications-not-requested", "dialog-question-symbolic", "dim-label",
       false, false, true},
      // Nothing to open on a desktop whose settings are not known: no button that does nothing.
      {"denied", "XFCE", "notifications-denied", "dialog-error-symbolic", "nb-bearish", true, false,
       false},
      {"denied", "GNOME", "notifications-denied-gnome", "dialog-error-symbolic", "nb-bearish", true,
       true, false},
      {"authorized", "GNOME", "notifications-allowed", "emblem-ok-symbolic", "nb-bullish", false,
       false, false},
  };
  // PATH is changed for the whole loop and restored when the test ends.
  const ScopedEnvironmentVariable path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scoped per iteration: each case's desktop value is undone before the next case sets its own.
    const ScopedEnvironmentVariable desktop("XDG_CURRENT_DESKTOP", c.desktop);
    // A null stored answer removes the key instead, which is the never-asked state.
    if (c.stored) {
      setStored(c.stored);
    } else {
      suite->remove(std::string(UserNotificationCenter::authorizationKey));
    }
    // The pane is built after the stored answer and the desktop variable are set, so it starts
    // from this case's state.
    AlertsSettingsView pane(settings, center);
    host(pane.widget());
    // The expected row text comes from the model, for the center's current status and for whether
    // settings can be opened, so the view is checked against the model rather than against fixed
    // strings.
    const auto row = AlertsSettingsModel::statusRow(center.authorizationStatus(), c.openSettings);
    // The row may be filled in after the window appears, so the test waits for it.
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(pane.widget(), row.text); }));
    bool symbolShown = false;
    // Passes only when a single image carries both the case's icon name and its colour class.
    for (Gtk::Image* image : findAll<Gtk::Image>(pane.widget())) {
      if (image->get_icon_name().raw() == c.symbol && image->has_css_class(c.colorClass)) {
        symbolShown = true;
      }
    }
    EXPECT_TRUE(symbolShown);
    Gtk::Button* allow = buttonLabelled(pane.widget(), "Allow Notifications");
    Gtk::Button* open = buttonLabelled(pane.widget(), "Open Notification Settings");
    Gtk::Button* request = buttonLabelled(pane.widget(), "Request notification permission");
    // All three buttons exist in every state; only their visibility changes from case to case.
    ASSERT_TRUE(allow && open && request);
    EXPECT_EQ(shownOnScreen(*allow), c.allow);
    EXPECT_EQ(shownOnScreen(*open), c.openSettings);
    EXPECT_EQ(shownOnScreen(*request), c.request);
    screenshot(c.name);
    if (c.openSettings) {
      // activate emits the button's clicked signal, as a user's click would.
      open->activate();
      // The launch is asynchronous; the file appears once the script has run.
      ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(started); }));
      // After a launch that worked, the pane must not show its message that settings cannot be
      // opened.
      EXPECT_FALSE(shows(pane.widget(), AlertsSettingsModel::cannotOpenSettings));
    }
    // The child is unset before the stack-owned pane is destroyed at the end of the iteration, and
    // the window is dropped so that the next host starts fresh.
    window->unset_child();
    window.reset();
  }
  // Only the first line is read. The GNOME case is the only launch, so that line holds exactly the
  // arguments the pane passed.
  std::ifstream in(started);
  std::string arguments;
  std::getline(in, arguments);
  EXPECT_EQ(arguments, "notifications");
}

// The question is Nimbaro's own, asked by the real dialog: closing it answers nothing, and
// after "Don't Allow" the denied row asks it again.
TEST_F(NotificationsPaneTest, AClosedQuestionStaysOpenAndARefusalIsAskedAgain) {
  // Installs the dialog prompt under the application name, so the question shown below names
  // "Nimbaro".
  center.setAuthorizationPrompt(AuthorizationPromptDialog::prompt("Nimbaro"));
  AlertsSettingsView pane(settings, center);
  host(pane.widget());
  // Returns the first visible message dialog among the toplevels, or nullptr. The cast gives the
  // lambda one return type for both returns.
  const auto question = [] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::MessageDialog*>(w); d && d->get_visible()) return d;
    }
    return static_cast<Gtk::MessageDialog*>(nullptr);
  };
  Gtk::Button* request = buttonLabelled(pane.widget(), "Request notification permission");
  Gtk::Button* allow = buttonLabelled(pane.widget(), "Allow Notifications");
  ASSERT_TRUE(request && allow);
  // The status is read after the window appears, so the test waits until the request button is
  // shown.
  ASSERT_TRUE(runMainLoopUntil([&] { return shownOnScreen(*request); }));

  request->activate();
  Gtk::MessageDialog* dialog = nullptr;
  // The predicate also stores the dialog it found, for the checks that follow.
  ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = question()) != nullptr; }));
  EXPECT_EQ(std::string(dialog->property_text().get_value()),
            "“Nimbaro” would like to send you notifications");
  dialog->close();  // the window's close button: no answer
  // Waits for the dialog to go before checking that closing it changed nothing.
  ASSERT_TRUE(runMainLoopUntil([&] { return question() == nullptr; }));
  // Lets any status update that the close caused run before the row is checked.
  drainMainLoop();
  EXPECT_TRUE(shows(pane.widget(), "Notifications not yet requested"));
  EXPECT_TRUE(shownOnScreen(*request));
  // The key stays absent; closing is not stored as a refusal.
  EXPECT_FALSE(suite->string(std::string(UserNotificationCenter::authorizationKey)));

  request->activate();
  ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = question()) != nullptr; }));
  dialog->response(Gtk::ResponseType::REJECT);  // "Don't Allow"
  ASSERT_TRUE(runMainLoopUntil([&] {
    return shows(pane.widget(), "Notifications denied — enable with “Allow Notifications”");
  }));
  ASSERT_TRUE(shownOnScreen(*allow));
  screenshot("notifications-denied-after-question");

  // After a refusal it is the "Allow Notifications" button that asks again; its question is
  // answered with the dialog's accepting response.
  allow->activate();  // asks again
  ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = question()) != nullptr; }));
  dialog->response(Gtk::ResponseType::ACCEPT);  // "Allow"
  ASSERT_TRUE(runMainLoopUntil([&] { return shows(pane.widget(), "Notifications allowed"); }));
  EXPECT_FALSE(shownOnScreen(*allow));
  // The status is read from the center, not only from the pane's text, to confirm that the answer
  // was stored.
  EXPECT_EQ(center.authorizationStatus(), UserNotificationCenter::AuthorizationStatus::authorized);
}

TEST_F(NotificationsPaneTest, TheRequestButtonAsksAndTheRowFollowsTheAnswer) {
  std::function<void(bool)> answer;
  // The prompt only keeps the callback, so the test decides when to answer and with what. The
  // unsigned argument is ignored.
  center.setAuthorizationPrompt(
      [&](unsigned, std::function<void(bool)> a) { answer = std::move(a); });
  AlertsSettingsView pane(settings, center);
  host(pane.widget());
  Gtk::Button* request = buttonLabelled(pane.widget(), "Request notification permission");
  ASSERT_TRUE(request);
  request->activate();
  // The pane calls the prompt asynchronously; a non-empty callback means it has asked.
  ASSERT_TRUE(runMainLoopUntil([&] { return static_cast<bool>(answer); }));
  // Answering true must move the row to the allowed state and hide the request button.
  answer(true);
  ASSERT_TRUE(runMainLoopUntil([&] { return shows(pane.widget(), "Notifications allowed"); }));
  EXPECT_FALSE(shownOnScreen(*request));
}

TEST_F(NotificationsPaneTest, AFailedRequestIsLoggedAndTheStatusReadAgain) {
  // LogCapture collects the log lines written while it lives, so the failure message can be
  // counted.
  LogCapture log;
  AlertsSettingsView pane(settings, center);  // no prompt installed: the request fails
  host(pane.widget());
  buttonLabelled(pane.widget(), "Request notification permission")->activate();
  // Exactly one entry is expected: the single request is logged once, and the wait fails if the
  // count passes 1 before it is seen.
  ASSERT_TRUE(runMainLoopUntil([&] {
    return log.count(
               "UN authorization failed: no way to ask the user for notification "
               "permission") == 1;
  }));
  // After the failure the status is read again and stays not requested.
  EXPECT_TRUE(shows(pane.widget(), "Notifications not yet requested"));
}

TEST_F(NotificationsPaneTest, TheMasterSwitchGreysOutTheCategoriesAndKeepsTheirValues) {
  // Set before the pane is built, to check that the pane starts from stored values and not from
  // its defaults.
  settings.alertsNews = false;
  AlertsSettingsView pane(settings, center);
  host(pane.widget());
  const auto switches = findAll<Gtk::Switch>(pane.widget());
  ASSERT_EQ(switches.size(), 6u);
  const std::vector<bool> values = {true, true, true, true, false, true};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(switches[i]->get_active(), values[i]);

  // The title of a category's row, beside its switch.
  auto titleOf = [](Gtk::Switch& s) -> Gtk::Label* {
    for (Gtk::Widget* c = s.get_parent()->get_first_child(); c; c = c->get_next_sibling()) {
      if (auto* l = dynamic_cast<Gtk::Label*>(c)) return l;
    }
    return nullptr;
  };
  // The binding writes the setting synchronously, so the store is checked without running the main
  // loop.
  switches[0]->set_active(false);
  EXPECT_FALSE(settings.notificationsEnabled.get());
  for (std::size_t i = 1; i < 6; ++i) {
    // Categories are disabled but keep their values, so turning the master switch back on restores
    // them unchanged.
    EXPECT_FALSE(switches[i]->is_sensitive());
    EXPECT_EQ(switches[i]->get_active(), values[i]);
    Gtk::Label* title = titleOf(*switches[i]);
    ASSERT_TRUE(title);
    // The whole row greys out, the title with the switch (GTK draws it insensitive).
    EXPECT_FALSE(title->is_sensitive()) << title->get_text();
    EXPECT_TRUE((title->get_state_flags() & Gtk::StateFlags::INSENSITIVE) ==
                Gtk::StateFlags::INSENSITIVE)
        << title->get_text();
  }
  // The master switch's own row stays usable, or the user could not turn notifications back on.
  EXPECT_TRUE(titleOf(*switches[0])->is_sensitive());
  screenshot("notifications-master-off");
  // Turning the master switch on again writes no category: alertsNews stays false.
  switches[0]->set_active(true);
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_TRUE(switches[i]->is_sensitive());
    EXPECT_TRUE(titleOf(*switches[i])->is_sensitive());
  }
  EXPECT_FALSE(settings.alertsNews.get());

  // A category switch writes its setting; a setting written elsewhere shows.
  switches[3]->set_active(false);
  EXPECT_FALSE(settings.alertsFiling.get());
  // A write to the store shows in the switch at once, without running the main loop.
  settings.alertsVolumeSpike = false;
  EXPECT_FALSE(switches[5]->get_active());
  // The caption is checked along with the titles because it belongs to the same pane.
  for (const char* text :
       {"Master switch — enable notifications", "Signal change alerts", "Price target alerts",
        "SEC filing alerts (S-1, 10-K, 10-Q)", "News keyword alerts", "Volume spike alerts",
        AlertsSettingsModel::caption}) {
    EXPECT_TRUE(shows(pane.widget(), text)) << text;
  }
}

class AccountPaneTest : public ServicePanesTest {
 protected:
  // The fetch captures this and calls the fixture's client, so it is valid only while the fixture
  // lives.
  AccountSettingsModel::Fetch fetch() {
    return [this] { return client.get<ProfileResponse>("/api/profile"); };
  }

  // Shows the pane and waits for its load to end.
  void showPane(AccountSettingsView& pane) {
    host(pane.widget());
    ASSERT_TRUE(runMainLoopUntil([&] {
      return pane.model().content() != AccountSettingsModel::Content::loading &&
             pane.model().content() != AccountSettingsModel::Content::nothing;
    }));
    // The content state can change before its widgets are redrawn; draining lets them catch up
    // before texts are read.
    drainMainLoop();
  }

  // Declared before client, which is built from service.baseURL(), so the service must exist
  // first.
  test::LocalService service;
  // Until a test sets cachedToken the client holds no token, which the signed-out case of the
  // failure test relies on.
  APIClient client{nullptr, service.baseURL(), [] { return nullptr; }};
};

TEST_F(AccountPaneTest, ShowsTheProfileRows) {
  // One token for all cases; only the profile served changes.
  client.cachedToken = service.token();
  struct Case {
    const char* name;
    nlohmann::json profile;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // 5 + 120 + 4 = 129 characters, far wider than the 560-pixel window, so the label has to shorten
  // it.
  const std::string longId = "user_" + std::string(120, 'q') + "_end";
  // A null profile keeps the service's default profile after reset; the others replace it through
  // the control endpoint.
  const std::vector<Case> cases = {
      {"account-profile",
       nullptr,
       {"Email", "trader@example.com", "User ID", "user_2nbTestTrader"},
       {"Role"}},
      {"account-admin",
       {{"user_id", "user_admin"}, {"email", "ops@example.com"}, {"is_admin", true}},
       {"Role", "Admin", "ops@example.com"},
       {}},
      {"account-long-id-no-email",
       {{"user_id", longId}, {"is_admin", false}},
       {"User ID"},
       {"Email", "Role"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the profile that the previous case posted, along with any other state that case left
    // behind.
    service.reset();
    if (!c.profile.is_null()) {
      // The control endpoint replaces the profile until the next reset.
      httplib::Client control("127.0.0.1", service.port());
      auto res = control.Post("/__control/profile", c.profile.dump(), "application/json");
      ASSERT_TRUE(res && res->status == 200);
    }
    AccountSettingsView pane(fetch());
    showPane(pane);
    for (const auto& t : c.shown) EXPECT_TRUE(shows(pane.widget(), t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(shows(pane.widget(), t)) << t;
    // Only the label holding the long id is checked: it is shortened in the middle on one line and
    // stays narrower than 540 pixels.
    for (Gtk::Label* l : findAll<Gtk::Label>(pane.widget())) {
      if (l->get_text().raw() == longId) {
        EXPECT_EQ(l->get_ellipsize(), Pango::EllipsizeMode::MIDDLE);
        EXPECT_TRUE(l->get_single_line_mode());
        EXPECT_LT(l->get_width(), 540);
      }
    }
    screenshot(c.name);
    // The pane is a loop-local, so it is unset from the window before it is destroyed.
    window->unset_child();
    window.reset();
  }
}

TEST_F(AccountPaneTest, FailuresShowTheSignInHintOrTheErrorAndAReloadReplacesThem) {
  // No token at all: the sign-in hint.
  {
    AccountSettingsView pane(fetch());
    showPane(pane);
    EXPECT_TRUE(shows(pane.widget(), AccountSettingsModel::signInHint));
    screenshot("account-signed-out");
    window->unset_child();
    window.reset();
  }
  client.cachedToken = service.token();
  // The error row must show the status and the body, as "HTTP 500 — " followed by the body.
  service.failWithStatus("/api/profile", 500, std::string("{\"error\":\"boom\"}"));
  AccountSettingsView pane(fetch());
  showPane(pane);
  // On failure, prints every visible text joined with " | ", to show what the pane said instead.
  EXPECT_TRUE(shows(pane.widget(), "HTTP 500 — {\"error\":\"boom\"}")) << [&] {
    std::string all;
    for (const auto& t : visibleTexts(pane.widget())) all += t + " | ";
    return all;
  }();
  // The error is drawn in the bearish colour class on at least one label.
  bool bearish = false;
  for (Gtk::Label* l : findAll<Gtk::Label>(pane.widget())) {
    if (l->has_css_class("nb-bearish")) bearish = true;
  }
  EXPECT_TRUE(bearish);
  screenshot("account-error");

  // Showing the pane again loads again; the profile replaces the error.
  service.reset();
  // Hiding and showing the window again makes the pane load again; the drain lets the hide take
  // effect first.
  window->set_visible(false);
  drainMainLoop();
  window->set_visible(true);
  ASSERT_TRUE(runMainLoopUntil([&] { return shows(pane.widget(), "trader@example.com"); }));
  EXPECT_FALSE(shows(pane.widget(), "HTTP 500 — {\"error\":\"boom\"}"));
  // The profile state also brings the dashboard link.
  EXPECT_TRUE(shows(pane.widget(), "Open Profile in Dashboard"));
}

// An answer far past the limit of a record ends the call; the pane shows why, like any
// failed call.
TEST_F(AccountPaneTest, AnAnswerPastItsLimitShowsTheErrorInThePane) {
  client.cachedToken = service.token();
  // 100 × 1024 × 1024 = 104,857,600 bytes, sent in chunks, so no length is known up front and the
  // size limit has to stop the reading.
  service.fail("/api/profile",
               {{"mode", "flood"}, {"bytes", std::int64_t{100} * 1024 * 1024}, {"chunked", true}});
  AccountSettingsView pane(fetch());
  // showPane returns at the first state past loading, so the test waits again for the specific
  // message.
  showPane(pane);
  ASSERT_TRUE(runMainLoopUntil([&] {
    return shows(pane.widget(),
                 "The server's answer is larger than the 8 MB this request accepts.");
  })) <<
      [&] {
        std::string all;
        for (const auto& t : visibleTexts(pane.widget())) all += t + " | ";
        return all;
      }();
  screenshot("account-answer-too-large");
}

// The pane as the application has it (the process's service client), beside a dashboard page
// that is signed in through the service's sign-in library: it shows the page's user.
class AccountPaneSignedInTest : public ServicePanesTest {
 protected:
  // Points the bundle's service address at this fixture's service, so the application's shared
  // client talks to it.
  void SetUp() override {
    ServicePanesTest::SetUp();
    Bundle::main().overrideServiceBaseURL(service.baseURL());
  }
  // The page and the shared web state are cleared before the base teardown, so no later test sees
  // this page or its session.
  void TearDown() override {
    if (pageWindow) pageWindow->unset_child();
    pageWindow.reset();
    page = {};
    WebState::shared().setWebView(nullptr);
    ServicePanesTest::TearDown();
  }

  // A fixed token, with the service accepting tokens handed over by the page.
  test::LocalService service{test::LocalService::Options{
      .token = "nb-test-token", .extraArguments = {"--accept-page-tokens"}}};
  std::unique_ptr<Gtk::Window> pageWindow;
  WebViewContainer::MadeWebView page;

  // The service's dashboard page at `path`, in a window of its own, as the main window shows it.
  void showPage(const std::string& path) {
    // The page gets its own coordinator and is shown in a window of its own.
    page = WebViewContainer::makeWebView(URL::parse(service.url(path)),
                                         std::make_shared<WebViewContainer::Coordinator>());
    pageWindow = std::make_unique<Gtk::Window>();
    pageWindow->set_default_size(900, 600);
    pageWindow->set_child(WebKitView::widget(*page.webView));
    pageWindow->present();
  }
};

TEST_F(AccountPaneSignedInTest, ShowsTheUserSignedInInThePage) {
  // The user parameter sets the id that the signed-in page reports; the wait lasts until that
  // session's token reaches the shared client.
  showPage("/pages/dashboard.html?user=user_signed_in");
  ASSERT_TRUE(runMainLoopUntil([] { return APIClient::shared().cachedToken.has_value(); }))
      << "the page pushed its session token";

  // The default-constructed pane uses the application's own fetch instead of the fixture's client.
  AccountSettingsView pane;
  host(pane.widget());
  // The error state also ends the wait, so a failed load is reported with the pane's texts below
  // instead of as a timeout.
  ASSERT_TRUE(runMainLoopUntil([&] {
    return pane.model().content() == AccountSettingsModel::Content::profile ||
           pane.model().content() == AccountSettingsModel::Content::error;
  }));
  drainMainLoop();
  screenshot("account-signed-in");
  EXPECT_FALSE(shows(pane.widget(), AccountSettingsModel::signInHint));
  EXPECT_TRUE(shows(pane.widget(), "user_signed_in")) << [&] {
    std::string all;
    for (const auto& t : visibleTexts(pane.widget())) all += t + " | ";
    return all;
  }();
  // The service must have seen at least one profile request, confirming the user came from the
  // service and not from a cache.
  const auto asked = service.requests("/api/profile");
  ASSERT_FALSE(asked.empty());
}

// The pane shown before the page has signed in, so it asks the user to sign in; then the user
// signs in inside the page and later out, while the pane stays open: it follows the page,
// showing the user once the page has handed over its token and asking again once it is gone.
TEST_F(AccountPaneSignedInTest, FollowsThePageSigningInAndOutWhileShown) {
  // signin=off loads the page signed out, so the pane starts without a token.
  showPage("/pages/dashboard.html?user=user_signed_in&signin=off");
  // Waits for the page to finish loading, so that it has not pushed a token when the pane opens.
  ASSERT_TRUE(runMainLoopUntil([&] { return !page.webView->isLoading(); }));

  AccountSettingsView pane;
  host(pane.widget());
  const auto shown = [&] {
    std::string all;
    for (const auto& t : visibleTexts(pane.widget())) all += t + " | ";
    return all;
  };
  ASSERT_TRUE(runMainLoopUntil([&] {
    return shows(pane.widget(), AccountSettingsModel::signInHint);
  })) << shown();

  page.webView->evaluateJavaScript("window.Clerk.signIn()");
  ASSERT_TRUE(runMainLoopUntil([] { return APIClient::shared().cachedToken.has_value(); }))
      << "the page pushed its session token";
  // EXPECT instead of ASSERT, so the sign-out half still runs when this part fails.
  EXPECT_TRUE(runMainLoopUntil([&] { return shows(pane.widget(), "user_signed_in"); })) << shown();
  EXPECT_FALSE(shows(pane.widget(), AccountSettingsModel::signInHint));
  screenshot("account-signed-in-later");

  page.webView->evaluateJavaScript("window.Clerk.signOut()");
  EXPECT_TRUE(runMainLoopUntil([&] {
    return shows(pane.widget(), AccountSettingsModel::signInHint);
  })) << shown();
  // The signed-out state must also remove the earlier profile text, not only add the hint.
  EXPECT_FALSE(shows(pane.widget(), "user_signed_in")) << "the signed-out user's profile goes";
  screenshot("account-signed-out-later");
}

}  // namespace
}  // namespace nb
