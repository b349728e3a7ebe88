#pragma once

#include <any>
#include <functional>
#include <memory>

namespace nb {

// The application's item in the desktop's status area. The scene holds the models it was
// built with for the life of the application; `install`, called once when the application
// has started, puts the item up and returns what keeps it there until the application ends.
struct MenuBarExtraScene {
  std::any models;
  std::function<std::shared_ptr<void>()> install;
};

}  // namespace nb
