#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/CommandGroup.hpp"
#include "platform/ui/Size.hpp"
#include "platform/ui/View.hpp"

namespace nb::test {

// A stand-in application named "Probe" for tests of menus and keys: one main window group
// titled "Probe", at least 800×600, whose content `makeContent` makes and whose menus are
// `observedCommands`, made again whenever one of `commandModels` announces a change.
Application::Configuration probeApplication(
    const std::string& id, Size defaultSize, std::function<std::unique_ptr<View>()> makeContent,
    std::function<std::vector<CommandGroup>()> observedCommands,
    std::vector<ObservableObject*> commandModels);

}  // namespace nb::test
