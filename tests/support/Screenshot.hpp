#pragma once

#include <filesystem>
#include <string>

namespace Gtk {
class Widget;
}

namespace nb::test {

// Draws a shown widget as it is on screen into a PNG file; false when it cannot be drawn
// (not shown yet, no size). Waits for the widget to have drawn a few frames first.
bool saveScreenshot(Gtk::Widget& widget, const std::filesystem::path& file);

// Where an area's GUI tests leave their screenshots for a person to look at:
// <build>/gui-artifacts/<area>.
std::filesystem::path artifactsDir(const std::string& area);

// On a Wayland desktop of the test (tests/support/gui-session, NB_GUI_WAYLAND=1): the whole
// screen as the compositor shows it, into a PNG file; false elsewhere or when weston's
// screenshooter fails. Waits for the main loop to have drawn a few frames first.
bool saveDesktopScreenshot(const std::filesystem::path& file);

}  // namespace nb::test
