/*
 * Builds an application configuration with a single window group scene; all its fields come from
 * the arguments except the fixed "Probe" name and title and the 800×600 minimum size.
 */
#include "support/ProbeApplication.hpp"

#include <utility>

#include "platform/ui/Scene.hpp"
#include "platform/ui/WindowGroupScene.hpp"

namespace nb::test {

Application::Configuration probeApplication(
    const std::string& id, Size defaultSize, std::function<std::unique_ptr<View>()> makeContent,
    std::function<std::vector<CommandGroup>()> observedCommands,
    std::vector<ObservableObject*> commandModels) {
  Application::Configuration configuration;
  configuration.applicationId = id;
  configuration.name = "Probe";
  WindowGroupScene group;
  group.title = "Probe";
  group.defaultSize = defaultSize;
  group.minimumSize = {800, 600};
  group.makeContent = std::move(makeContent);
  group.observedCommands = std::move(observedCommands);
  group.commandModels = std::move(commandModels);
  // The lambda holds its own copy of group, so body stays usable after this function returns and
  // yields a one-element vector on each call.
  configuration.body = [group] { return std::vector<Scene>{group}; };
  return configuration;
}

}  // namespace nb::test
