// The assistant panel driven as a user drives it, inside a running application with its menus:
// the Help menu's item and its key, questions typed and sent with real key presses through
// the X server, and the panel's own keys (Esc, Ctrl+S, Ctrl+D).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/assistant/SpeechDictation.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/shell/NBKeyboardCommands.hpp"
#include "Nimbaro/web/OwnerGate.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "gui/assistant/AskNBPanelFixture.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/notify/AuthorizationPromptDialog.hpp"
#include "platform/speech/SpeechPermissionPromptDialog.hpp"
#include "platform/speech/SpeechPermissions.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/SceneWindow.hpp"
#include "platform/ui/View.hpp"
#include "support/AppMenus.hpp"
#include "support/LocalService.hpp"
#include "support/OtherClient.hpp"
#include "support/ProbeApplication.hpp"
#include "unit/speech/SpeechFakes.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::buttonWithText;
using test::findAll;
using test::gtkApplication;
using test::hasKeyboardFocus;
using test::openDialog;
using test::screenMiddle;
using test::stringAttribute;
using test::topMenu;
using test::visibleText;
using test::xdotool;

// The main window's content: nothing the keys could land in by mistake.
class EmptyView final : public View {
 public:
  Gtk::Widget& widget() override { return box_; }

 private:
  Gtk::Box box_;
};

// The action (with its "app." prefix) of the item labelled `label` of the menu bar's
// top-level menu `title`, searched through its sections.
std::optional<std::string> menuAction(const std::string& title, const std::string& label) {
  std::function<std::optional<std::string>(const Glib::RefPtr<Gio::MenuModel>&)> find =
      [&](const Glib::RefPtr<Gio::MenuModel>& menu) -> std::optional<std::string> {
    for (int i = 0; i < menu->get_n_items(); ++i) {
      if (auto section = menu->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
        if (auto found = find(section)) return found;
      }
      if (stringAttribute(menu, i, Gio::MenuModel::Attribute::LABEL) == label) {
        return stringAttribute(menu, i, Gio::MenuModel::Attribute::ACTION);
      }
    }
    return std::nullopt;
  };
  auto menu = topMenu(title);
  if (!menu) return std::nullopt;
  return find(menu);
}

// The widget of a menu bar that shows `text`: the top-level item of that title, or an item of
// one of its pop-ups (GTK keeps the pop-ups inside the bar's widget tree).
Gtk::Widget* menuWidget(Gtk::Widget& root, const std::string& type, const std::string& text) {
  if (G_OBJECT_TYPE_NAME(root.gobj()) == type) {
    for (auto* label : findAll<Gtk::Label>(root)) {
      if (std::string(label->get_text()) == text) return &root;
    }
  }
  for (Gtk::Widget* c = root.get_first_child(); c; c = c->get_next_sibling()) {
    if (auto* found = menuWidget(*c, type, text)) return found;
  }
  return nullptr;
}

// What a user does at the keyboard: text typed, or one key combination in xdotool's names.
struct Typed {
  std::string text;
};
struct Pressed {
  std::string keys;
};
using Input = std::variant<Typed, Pressed>;

class AskNBKeysTest : public test::AskNBPanelFixture {
 protected:
  void SetUp() override {
    AskNBPanelFixture::SetUp();
    if (HasFatalFailure()) return;
    auto suite = DefaultsSuite::open("nb.test.gui.asknb-keys");
    ASSERT_TRUE(suite);
    settings = std::make_unique<SettingsStore>(suite);
    webState.setWebView(page);
    NBKeyboardCommands::Environment environment;
    environment.webState = &webState;
    environment.askPanel = controller.get();
    commands = std::make_shared<NBKeyboardCommands>(gate, *settings, environment);
  }
  void TearDown() override {
    commands.reset();
    webState.setWebView(nullptr);
    AskNBPanelFixture::TearDown();
  }

  // Runs an application whose main window carries the real menus, the Help menu's assistant
  // item acting on this test's controller; `script` runs once the main window is up. The
  // panel is put away before the application quits, as the window belongs to it.
  void runApplication(const std::string& id, const std::function<void()>& script) {
    Application app(test::probeApplication(
        id, {800, 600}, [] { return std::make_unique<EmptyView>(); },
        [keyboard = commands] { return keyboard->body(); }, {&gate, settings.get()}));
    Glib::signal_idle().connect_once([this, &app, &script] {
      if (runMainLoopUntil([&app] { return !app.windows().empty(); })) script();
      controller->hide();
      drainMainLoop();
      controller.reset();
      panel = nullptr;
      app.quit();
    });
    char name[] = "nimbaro-asknb-keys-test";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(app.run(1, argv), 0);
  }

  SceneWindow& mainWindow() {
    for (Gtk::Window* w : gtkApplication()->get_windows()) {
      if (auto* scene = dynamic_cast<SceneWindow*>(w)) return *scene;
    }
    throw std::logic_error("no main window");
  }

  // Waits until the keys the X server sends go to the panel, with the focus in the question
  // field, and from then on counts the key releases the panel sees.
  void waitForKeyboard() {
    ASSERT_TRUE(runMainLoopUntil([&] { return hasKeyboardFocus(window()); }))
        << "the panel has the keyboard";
    Gtk::Widget* focus = window().get_focus();
    ASSERT_TRUE(dynamic_cast<Gtk::TextView*>(focus)) << "the focus is in the question field";
    if (watching_ == &window()) return;
    watching_ = &window();
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_released().connect([this](guint key, guint, Gdk::ModifierType) {
      released_.push_back(gdk_keyval_to_lower(key));
    });
    window().add_controller(keys);
  }
  std::size_t releases(guint key) const {
    return std::count(released_.begin(), released_.end(), gdk_keyval_to_lower(key));
  }

  // Presses a key combination `times` times; with `settle`, waits until the panel has seen its
  // last release, so everything the presses did has been done.
  void press(const std::string& keys, int times = 1, bool settle = true) {
    const std::string last =
        keys.substr(keys.rfind('+') == std::string::npos ? 0 : keys.rfind('+') + 1);
    const guint key = gdk_keyval_from_name(last.c_str());
    ASSERT_NE(key, guint(GDK_KEY_VoidSymbol)) << last;
    const std::size_t before = releases(key);
    xdotool("key --clearmodifiers --repeat " + std::to_string(times) + " " + keys);
    if (!settle) return;
    ASSERT_TRUE(runMainLoopUntil([&] { return releases(key) >= before + times; }))
        << keys << " reaches the panel";
  }
  // Types text into the focused field and waits until the prompt ends with it.
  void type(const std::string& text) {
    const std::string before = model().prompt.get();
    xdotool("type --delay 2 -- '" + text + "'");
    ASSERT_TRUE(runMainLoopUntil([&] { return model().prompt.get() == before + text; }))
        << "typed \"" << text << "\", the field holds \"" << model().prompt.get() << "\"";
  }
  void enter(const Input& input) {
    if (auto* t = std::get_if<Typed>(&input)) return type(t->text);
    press(std::get<Pressed>(input).keys);
  }

  std::size_t chatRequests() const {
    return service_->requests(std::string(AskNBViewModel::chatPath)).size();
  }
  std::string lastQuestion() const {
    auto seen = service_->requests(std::string(AskNBViewModel::chatPath));
    if (seen.empty()) return "(none)";
    return nlohmann::json::parse(seen.back()["body"].get<std::string>())["message"];
  }
  std::size_t reports() const { return service_->state()["reports"].size(); }

  // Shows the panel through the Help menu's item, as its action group runs it.
  void chooseAskNB() {
    auto action = menuAction("Help", NBKeyboardCommands::askPanelTitle());
    ASSERT_TRUE(action);
    ASSERT_EQ(action->rfind("app.", 0), 0u) << *action;
    gtkApplication()->activate_action(action->substr(4));
  }
  void waitForMainWindowKeyboard() {
    mainWindow().present();
    // Presenting a window that is already shown carries an old time, which the X server may
    // refuse as a focus change.
    test::focusWindow(mainWindow());
    ASSERT_TRUE(runMainLoopUntil([&] { return hasKeyboardFocus(mainWindow()); }));
  }
  // Clicks a widget of the main window's menu bar with the real pointer.
  void pointerClick(const std::string& type, const std::string& text) {
    auto* bar = const_cast<Gtk::PopoverMenuBar*>(mainWindow().menuBar());
    ASSERT_TRUE(bar);
    Gtk::Widget* widget = nullptr;
    std::optional<test::ScreenPoint> at;
    ASSERT_TRUE(runMainLoopUntil([&] {
      widget = menuWidget(*bar, type, text);
      return widget && widget->is_drawable() && widget->get_width() > 0 &&
             (at = screenMiddle(*widget)).has_value();
    })) << text
        << " is shown";
    xdotool("mousemove --sync " + std::to_string(at->x) + " " + std::to_string(at->y) + " click 1");
  }

  // Clicks the real pointer into the main window, near its lower left corner (the panel stands
  // at the top of the screen, maybe over the window's middle).
  void clickMainWindow() {
    auto surface = mainWindow().get_surface();
    ASSERT_TRUE(surface);
    auto at = test::screenPosition(surface->gobj(), 40, mainWindow().get_height() - 40);
    ASSERT_TRUE(at);
    test::clickAt(*at);
  }
  // Shows the panel from the Help menu and waits until it has the keyboard.
  void showWithKeyboard() {
    chooseAskNB();
    waitUntilShown();
    waitForKeyboard();
  }

  std::unique_ptr<SettingsStore> settings;
  WebState webState;
  OwnerGate gate{[this] { return webState.webView(); }};
  std::shared_ptr<NBKeyboardCommands> commands;

 private:
  Gtk::Window* watching_ = nullptr;
  std::vector<guint> released_;
};

TEST_F(AskNBKeysTest, TheHelpMenusItemAndItsKeyShowAndHideThePanel) {
  runApplication("app.nimbaro.test.asknb.menu", [&] {
    const std::string title = NBKeyboardCommands::askPanelTitle();
    EXPECT_EQ(title, "Ask NB (Shift+Ctrl+Space)");
    auto action = menuAction("Help", title);
    ASSERT_TRUE(action);
    EXPECT_EQ(gtkApplication()->get_accels_for_action(*action),
              std::vector<Glib::ustring>{"<Shift><Control>space"});

    // The item, as the menu runs it: shown with a fresh session read from the page, hidden
    // again at once.
    chooseAskNB();
    waitUntilShown();
    EXPECT_EQ(model().ticker.get(), "NVDA");
    waitForKeyboard();
    chooseAskNB();
    EXPECT_FALSE(controller->hasVisiblePanel());

    // The item clicked in the main window's menu bar. It names its key once, in its title.
    waitForMainWindowKeyboard();
    pointerClick("GtkPopoverMenuBarItem", "Help");
    ASSERT_TRUE(runMainLoopUntil([&] {
      auto* item = menuWidget(*const_cast<Gtk::PopoverMenuBar*>(mainWindow().menuBar()),
                              "GtkModelButton", title);
      return item && item->is_drawable();
    }));
    {
      auto* item = menuWidget(*const_cast<Gtk::PopoverMenuBar*>(mainWindow().menuBar()),
                              "GtkModelButton", title);
      std::vector<std::string> shown;
      for (auto* label : findAll<Gtk::Label>(*item)) {
        if (label->is_drawable() && !label->get_text().empty()) shown.push_back(label->get_text());
      }
      EXPECT_EQ(shown, std::vector<std::string>{title}) << "the key is shown once";
    }
    screenshotScreen("keys-0-help-menu");
    pointerClick("GtkModelButton", title);
    waitUntilShown();
    waitForKeyboard();

    // Chosen again while the panel is up: hidden.
    chooseAskNB();
    EXPECT_FALSE(controller->hasVisiblePanel());

    // The item's key, pressed in the main window.
    waitForMainWindowKeyboard();
    press("ctrl+shift+space", 1, false);
    waitUntilShown();
    waitForKeyboard();
    type("still here?");

    // While the panel has the keyboard the menus' keys act too: the panel is the
    // application's window at every showing, also after it was hidden.
    EXPECT_TRUE(window().get_application());
    press("ctrl+shift+space", 1, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }));
  });
}

TEST_F(AskNBKeysTest, ATypedQuestionGoesOutOnReturnAndItsAnswerShows) {
  service_->setChatDelay(60ms);
  runApplication("app.nimbaro.test.asknb.return", [&] {
    chooseAskNB();
    waitUntilShown();
    waitForKeyboard();
    type("How is NVDA doing?");
    EXPECT_EQ(visibleText(window()).find("Ask anything about"), std::string::npos)
        << "the placeholder gives way to the text";
    press("Return");
    EXPECT_TRUE(model().isStreaming.get());
    EXPECT_EQ(model().prompt.get(), "") << "the field is emptied";
    auto views = findAll<Gtk::TextView>(window());
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(std::string(views[0]->get_buffer()->get_text()), "");
    ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
    EXPECT_EQ(lastQuestion(), "How is NVDA doing?");
    EXPECT_EQ(chatRequests(), 1u);
    const std::string shown = visibleText(window());
    EXPECT_NE(shown.find("NVDA at a glance"), std::string::npos) << shown;
    EXPECT_NE(shown.find("FOLLOW UP"), std::string::npos);
    screenshot("keys-1-answer");
  });
}

// Return sends what the field holds; Shift+Return starts a new line in it; a question of
// nothing but spaces or line breaks is not sent.
TEST_F(AskNBKeysTest, ReturnSendsShiftReturnBreaksTheLineAndEmptyQuestionsStay) {
  struct Case {
    const char* what;
    std::vector<Input> input;
    std::string promptAfter;
    std::optional<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"Return", {Typed{"What about AMD?"}, Pressed{"Return"}}, "", "What about AMD?"},
      {"keypad Enter", {Typed{"And TSLA?"}, Pressed{"KP_Enter"}}, "", "And TSLA?"},
      {"Shift+Return between two lines",
       {Typed{"Line one"}, Pressed{"shift+Return"}, Typed{"line two"}, Pressed{"Return"}},
       "",
       "Line one\nline two"},
      {"Shift+Return alone", {Pressed{"shift+Return"}}, "\n", std::nullopt},
      {"line breaks only",
       {Pressed{"shift+Return"}, Pressed{"shift+Return"}, Pressed{"Return"}},
       "\n\n",
       std::nullopt},
      {"spaces only", {Typed{"   "}, Pressed{"Return"}}, "   ", std::nullopt},
      {"an empty field", {Pressed{"Return"}}, "", std::nullopt},
  };
  runApplication("app.nimbaro.test.asknb.lines", [&] {
    chooseAskNB();
    waitUntilShown();
    waitForKeyboard();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      model().prompt = std::string();
      const std::size_t before = chatRequests();
      const std::size_t turns = model().transcript.size();
      for (const Input& input : c.input) {
        enter(input);
        if (HasFatalFailure()) return;
      }
      EXPECT_EQ(model().prompt.get(), c.promptAfter);
      if (!c.sent) {
        EXPECT_FALSE(model().isStreaming.get()) << "nothing is sent";
        EXPECT_EQ(model().transcript.size(), turns);
        continue;
      }
      EXPECT_TRUE(model().isStreaming.get());
      ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
      EXPECT_EQ(chatRequests(), before + 1);
      EXPECT_EQ(lastQuestion(), *c.sent);
    }
    EXPECT_TRUE(controller->hasVisiblePanel());
  });
}

TEST_F(AskNBKeysTest, EscapeHidesThePanelAndStopsTheAnswer) {
  service_->setChatDelay(200ms);
  runApplication("app.nimbaro.test.asknb.escape", [&] {
    chooseAskNB();
    waitUntilShown();
    waitForKeyboard();
    type("How is NVDA doing?");
    press("Return");
    ASSERT_TRUE(model().isStreaming.get());
    press("Escape", 1, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }));
    EXPECT_FALSE(model().isStreaming.get()) << "hiding stops the answer";

    // Shown again: a fresh session, and the keys reach its field at once.
    controller->toggle();
    waitUntilShown();
    EXPECT_TRUE(model().transcript.empty());
    waitForKeyboard();
    type("again");
    press("Escape", 1, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }));
  });
}

TEST_F(AskNBKeysTest, CtrlSSavesTheSessionOnceAnAnswerIsThere) {
  runApplication("app.nimbaro.test.asknb.save", [&] {
    chooseAskNB();
    waitUntilShown();
    waitForKeyboard();
    press("ctrl+s");
    EXPECT_FALSE(panel->view().saveInFlight()) << "nothing to save yet";
    EXPECT_EQ(reports(), 0u);

    type("How is NVDA doing?");
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
    Gtk::Button* save = buttonWithText(window(), "Save");
    ASSERT_TRUE(save);
    ASSERT_TRUE(runMainLoopUntil([&] { return save->get_sensitive(); }));
    // Pressed twice: the second press finds the save running or done.
    press("ctrl+s", 2);
    ASSERT_TRUE(runMainLoopUntil([&] { return buttonWithText(window(), "Saved") != nullptr; }));
    auto saved = service_->state()["reports"];
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(panel->view().savedReportId(), saved[0]["id"].get<std::string>());
    EXPECT_EQ(saved[0]["title"], "Ask NB \u00b7 NVDA \u00b7 How is NVDA doing?");
    EXPECT_EQ(saved[0]["messages"].size(), 2u);
    press("ctrl+s");
    EXPECT_EQ(reports(), 1u) << "saved once";
  });
}

// Without a microphone or a granted permission, dictation can only fail: Ctrl+D shows that in
// the view's alert, and does nothing while an answer streams (the microphone button is gone).
TEST_F(AskNBKeysTest, CtrlDStartsDictationUnlessAnAnswerStreams) {
  service_->setChatDelay(200ms);
  runApplication("app.nimbaro.test.asknb.dictation", [&] {
    chooseAskNB();
    waitUntilShown();
    waitForKeyboard();
    SpeechDictation& dictation = panel->view().dictation();
    type("How is NVDA doing?");
    press("Return");
    ASSERT_TRUE(model().isStreaming.get());
    press("ctrl+d");
    EXPECT_TRUE(model().isStreaming.get()) << "still streaming when Ctrl+D arrived";
    drainMainLoop();
    EXPECT_FALSE(dictation.error.get());
    EXPECT_FALSE(panel->view().hasOpenDialog());
    ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));

    press("ctrl+d", 1, false);
    Gtk::MessageDialog* alert = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (alert = openDialog()) != nullptr; }));
    ASSERT_TRUE(dictation.error.get());
    EXPECT_TRUE(*dictation.error.get() == SpeechDictation::unavailableText ||
                *dictation.error.get() == SpeechDictation::speechPermissionText)
        << *dictation.error.get();
    EXPECT_EQ(std::string(alert->property_text().get_value()), "Dictation error");
    EXPECT_EQ(std::string(alert->property_secondary_text().get_value()), *dictation.error.get());
    EXPECT_FALSE(dictation.isRecording.get());
    // The alert takes the keyboard; the panel stays up behind it.
    ASSERT_TRUE(runMainLoopUntil([&] { return hasKeyboardFocus(*alert); }));
    drainMainLoop();
    EXPECT_TRUE(controller->hasVisiblePanel());
    screenshot("keys-2-dictation-error");

    // Return presses its one button, "OK", which clears the error.
    xdotool("key --clearmodifiers Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return openDialog() == nullptr; }));
    EXPECT_FALSE(dictation.error.get());
    drainMainLoop();
    EXPECT_TRUE(controller->hasVisiblePanel());
  });
}

// A click anywhere but in the panel puts it away, with either button: in the application's
// main window, in another application that takes the keyboard, and in one that never takes it
// (a dock: the focus stays where it is). Every showing does so, also one after Esc put the
// last one away. A click in the panel itself keeps it.
TEST_F(AskNBKeysTest, AClickOutsideThePanelHidesItAlsoAfterEsc) {
  runApplication("app.nimbaro.test.asknb.outside", [&] {
    test::OtherClient other("Another application", {40, 640}, 560, 400);
    test::OtherClient dock("A dock", {1320, 640}, 400, 300, test::OtherClient::Focus::never);
    auto clickDock = [&](int button) { test::clickInto(dock.window(), button); };
    struct Case {
      const char* where;
      std::function<void()> click;
    };
    const std::vector<Case> cases = {
        {"the main window", [&] { clickMainWindow(); }},
        {"another application", [&] { test::clickInto(other.window()); }},
        {"a dock", [&] { clickDock(1); }},
        {"a dock, right button", [&] { clickDock(3); }},
    };
    for (const Case& c : cases) {
      for (bool afterEsc : {false, true}) {
        SCOPED_TRACE(std::string(c.where) + (afterEsc ? ", after Esc" : ""));
        showWithKeyboard();
        if (afterEsc) {
          press("Escape", 1, false);
          ASSERT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }));
          showWithKeyboard();
        }
        if (HasFatalFailure()) return;
        auto field = findAll<Gtk::TextView>(window());
        ASSERT_EQ(field.size(), 1u);
        auto inField = test::settledMiddle(*field[0]);
        ASSERT_TRUE(inField);
        test::clickAt(*inField);
        type("x");
        EXPECT_TRUE(controller->hasVisiblePanel()) << "a click in the panel keeps it";
        if (c.where == cases.back().where) screenshot("keys-3-before-click-outside");
        c.click();
        ASSERT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }))
            << "a click in " << c.where << " hides the panel";
      }
    }
  });
}

// The application's own questions stand over the panel as its own: the speech and microphone
// questions of a first dictation and the notification question leave it shown, and the
// keyboard comes back to it once they are answered. Dictation ends whenever the panel goes.
TEST_F(AskNBKeysTest, TheApplicationsQuestionsKeepThePanelAndDictationEndsWithIt) {
  SpeechPermissions permissions(
      DefaultsSuite::open("nb.test.gui.asknb-questions." + UUID::random().uuidString()));
  permissions.setPrompt(SpeechPermissionPromptDialog::prompt("Nimbaro"));
  auto recognizer = std::make_shared<test::FakeRecognizer>();
  auto microphone = std::make_shared<test::FakeAudioEngine::Script>();
  makeDictation = [&] {
    return std::make_unique<SpeechDictation>(
        recognizer, std::make_unique<test::FakeAudioEngine>(microphone), permissions);
  };
  runApplication("app.nimbaro.test.asknb.questions", [&] {
    showWithKeyboard();
    SpeechDictation& dictation = panel->view().dictation();
    // Waits for the question, checks that the panel stays behind it, and answers it with
    // Return ("Allow", its default).
    auto answer = [&](const std::string& text, const std::string& shot) {
      auto asking = [&]() -> Gtk::MessageDialog* {
        auto* q = openDialog();
        return q && std::string(q->property_text().get_value()) == text ? q : nullptr;
      };
      Gtk::MessageDialog* question = nullptr;
      ASSERT_TRUE(runMainLoopUntil([&] { return (question = asking()) != nullptr; })) << text;
      ASSERT_TRUE(runMainLoopUntil([&] { return hasKeyboardFocus(*question); })) << text;
      drainMainLoop();
      EXPECT_TRUE(controller->hasVisiblePanel()) << text;
      EXPECT_EQ(question->get_transient_for(), &window()) << text;
      if (!shot.empty()) screenshotScreen(shot);
      xdotool("key --clearmodifiers Return");
      ASSERT_TRUE(runMainLoopUntil([&] { return asking() == nullptr; })) << text;
    };
    press("ctrl+d", 1, false);
    answer("\u201cNimbaro\u201d would like to use speech recognition", "keys-4-speech-question");
    answer("\u201cNimbaro\u201d would like to access the microphone", "");
    ASSERT_TRUE(runMainLoopUntil([&] { return dictation.isRecording.get(); }));
    EXPECT_TRUE(microphone->running);
    EXPECT_TRUE(controller->hasVisiblePanel());
    ASSERT_TRUE(runMainLoopUntil([&] { return hasKeyboardFocus(window()); }))
        << "the keyboard is back in the panel";

    std::optional<bool> allowed;
    AuthorizationPromptDialog::prompt("Nimbaro")(
        0, [&](std::optional<bool> a) { allowed = a.value_or(false); });
    answer("\u201cNimbaro\u201d would like to send you notifications", "");
    ASSERT_TRUE(runMainLoopUntil([&] { return allowed.has_value(); }));
    EXPECT_TRUE(*allowed);
    ASSERT_TRUE(runMainLoopUntil([&] { return hasKeyboardFocus(window()); }))
        << "the keyboard is back in the panel";
    EXPECT_TRUE(dictation.isRecording.get());

    press("Escape", 1, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }));
    EXPECT_FALSE(dictation.isRecording.get()) << "dictation ends with the panel";
    EXPECT_FALSE(microphone->running);
  });
}

// On a first launch the notification question stands over the main window when the user
// calls Ask NB up: what is typed into the panel goes to the panel, and the question keeps only
// the answers given to it (its modal hold on the main window does not reach the panel).
TEST_F(AskNBKeysTest, KeysTypedIntoThePanelOverTheFirstLaunchQuestionStayInThePanel) {
  service_->setChatDelay(60ms);
  runApplication("app.nimbaro.test.asknb.overquestion", [&] {
    std::optional<bool> allowed;
    AuthorizationPromptDialog::prompt("Nimbaro")(
        0, [&](std::optional<bool> a) { allowed = a.value_or(false); });
    auto asking = [&]() -> Gtk::MessageDialog* {
      auto* q = openDialog();
      return q && std::string(q->property_text().get_value()) ==
                         "\u201cNimbaro\u201d would like to send you notifications"
                 ? q
                 : nullptr;
    };
    Gtk::MessageDialog* question = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (question = asking()) != nullptr; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return hasKeyboardFocus(*question); }));

    showWithKeyboard();
    type("is nvda a buy");
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return chatRequests() == 1; }));
    EXPECT_EQ(lastQuestion(), "is nvda a buy");
    press("Tab");
    drainMainLoop();
    EXPECT_FALSE(allowed.has_value()) << "the question was not answered by the panel's keys";
    EXPECT_EQ(asking(), question) << "the question is still there";
    EXPECT_TRUE(controller->hasVisiblePanel());
    screenshotScreen("keys-over-first-launch-question");

    press("Escape", 1, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->hasVisiblePanel(); }));
    EXPECT_FALSE(allowed.has_value());
    // The question answers its own keys.
    test::focusWindow(*question);
    ASSERT_TRUE(runMainLoopUntil([&] { return hasKeyboardFocus(*question); }));
    xdotool("key --clearmodifiers Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return allowed.has_value(); }));
    EXPECT_TRUE(*allowed);
  });
}

// A follow-up chip clicked with the pointer asks its question and leaves the keyboard in the
// question field: the next question is typed and sent with Return straight away.
TEST_F(AskNBKeysTest, AFollowUpChipLeavesTheKeyboardInTheQuestionField) {
  runApplication("app.nimbaro.test.asknb.followup", [&] {
    showWithKeyboard();
    type("How is NVDA doing?");
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
    Gtk::Button* chip = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (chip = buttonWithText(window(), "Compare NVDA with AMD")) != nullptr; }));
    auto at = test::settledMiddle(*chip);
    ASSERT_TRUE(at);
    test::clickAt(*at);
    ASSERT_TRUE(runMainLoopUntil([&] { return chatRequests() == 2u; }));
    EXPECT_EQ(lastQuestion(), "Compare NVDA with AMD");
    ASSERT_TRUE(runMainLoopUntil([&] { return !model().isStreaming.get(); }));
    screenshot("keys-5-after-follow-up");

    type("And TSLA?");
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return chatRequests() == 3u; }));
    EXPECT_EQ(lastQuestion(), "And TSLA?");
  });
}

}  // namespace
}  // namespace nb
