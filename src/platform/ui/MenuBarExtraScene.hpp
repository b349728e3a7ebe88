#pragma once

#include <any>

namespace nb {

// The application's item in the desktop's status area. The scene holds the models it was
// built with for the life of the application; it draws nothing until it is given a label and
// content.
struct MenuBarExtraScene {
  std::any models;
};

}  // namespace nb
