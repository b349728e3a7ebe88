// The nimbaro executable: one application per user session. A second launch hands its
// nimbaro: links to the running one and exits.
//
//   nimbaro [LINK...]
//   nimbaro --deliver-notification FILE   hands a pushed notification's JSON payload to the
//                                         running instance
//   nimbaro --toggle-ask-nb               shows or hides the running instance's Ask NB panel
//   nimbaro --help                        the commands and this run's settings and data folders
//   nimbaro --version                     the version
// Neither inquiry writes a file: both are answered before anything is opened.
#include <cstdio>
#include <cstring>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBPanelWindow.hpp"
#include "Nimbaro/base/UnsavedChangesAlert.hpp"
#include "Nimbaro/shell/AppDelegate.hpp"
#include "Nimbaro/shell/CommandLineHelp.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "platform/async/Executor.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/notify/AuthorizationPromptDialog.hpp"
#include "platform/notify/RemoteNotificationEntryPoint.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "platform/speech/SpeechPermissionPromptDialog.hpp"
#include "platform/speech/SpeechPermissions.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/MessageAlert.hpp"
#include "platform/ui/Window.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(nb::CommandLineHelp::text().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs(nb::CommandLineHelp::versionText().c_str(), stdout);
      return 0;
    }
  }
  if (argc >= 2 && std::strcmp(argv[1], "--deliver-notification") == 0) {
    if (argc != 3) {
      std::fputs("usage: nimbaro --deliver-notification FILE\n", stderr);
      return 2;
    }
    return nb::RemoteNotificationEntryPoint::deliverFile(nb::Bundle::main().bundleIdentifier(),
                                                         argv[2]);
  }
  if (!nb::Application::displayAvailable()) {
    std::fputs("nimbaro: no display available (DISPLAY/WAYLAND_DISPLAY unset)\n", stderr);
    return 1;
  }

  nb::MainExecutor executor;
  nb::ScopedMainExecutor installed(executor);

  // Before any suite opens: a data folder that cannot be written is told in the window.
  nb::UnsavedChangesAlert::shared().observeDefaultsSuites();
  nb::UnsavedChangesAlert::shared().observePrivateFolders();
  nb::UnsavedChangesAlert::shared().install(nb::UnsavedChangesAlert::Environment{
      [](const nb::UnsavedChangesAlert::Text& text) {
        nb::MessageAlert::show(text.message, text.detail);
      },
      [] {
        const nb::Application* application = nb::Application::current();
        if (!application) return false;
        for (const auto& window : application->windows()) {
          if (window && window->isVisible()) return true;
        }
        return false;
      },
      &nb::NotificationCenter::defaultCenter()});

  nb::UserNotificationCenter::current().setAuthorizationPrompt(
      nb::AuthorizationPromptDialog::prompt(nb::NimbaroApp::productName));
  nb::SpeechPermissions::current().setPrompt(
      nb::SpeechPermissionPromptDialog::prompt(nb::NimbaroApp::productName));

  nb::AskNBPanelController::setDefaultPanelMaker(nb::AskNBPanelWindow::maker());

  nb::NimbaroApp app;
  nb::Application application(nb::Application::Configuration{
      nb::Bundle::main().bundleIdentifier(),
      nb::NimbaroApp::productName,
      app.appDelegate,
      [&app] { return app.body(); },
      // What the desktop's own keyboard settings can bind where no global hotkey can be had.
      {{"toggle-ask-nb", [] { nb::AskNBPanelController::shared().toggle(); }}}});
  return application.run(argc, argv);
}
