#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/CommandGroup.hpp"
#include "platform/ui/Size.hpp"
#include "platform/ui/View.hpp"

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace nb {

// The application's main windows: each window of the group shows a new content view. The
// first window opens at launch and whenever the application is activated without one.
struct WindowGroupScene {
  std::string title;
  Size defaultSize;
  Size minimumSize;
  std::function<std::unique_ptr<View>()> makeContent;
  // Links of the application's URL scheme handed to the application (also by a second
  // launch); called on the main thread once a window of the group exists.
  std::function<void(const URL&)> onOpenURL;
  // The widget of the page that opened links and the application's commands show (the
  // current page), or null: the window that holds it is the one brought to the front.
  std::function<Gtk::Widget*()> currentPage;
  std::vector<CommandGroup> commands;
  // Commands that follow models: made at start-up, and made again whenever one of
  // `commandModels` announces a change, the menus being rebuilt in place once the change
  // has landed (changes in a row are rebuilt once). They come before `commands`.
  std::function<std::vector<CommandGroup>()> observedCommands;
  std::vector<ObservableObject*> commandModels;
};

}  // namespace nb
