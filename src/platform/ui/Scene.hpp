#pragma once

#include <variant>

#include "platform/ui/MenuBarExtraScene.hpp"
#include "platform/ui/SettingsWindowScene.hpp"
#include "platform/ui/WindowGroupScene.hpp"

namespace nb {

// One scene of the application's body.
using Scene = std::variant<WindowGroupScene, MenuBarExtraScene, SettingsWindowScene>;

}  // namespace nb
