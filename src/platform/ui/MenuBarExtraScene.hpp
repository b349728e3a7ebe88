#pragma once

#include <any>

namespace nb {

// The application's item in the desktop's status area. The scene keeps the models it was
// built with alive for the life of the application; it draws nothing until it is given a
// label and content.
struct MenuBarExtraScene {
  std::any models;
};

}  // namespace nb
