#pragma once

#include <filesystem>

namespace Gtk {
class Widget;
}

namespace nb::test {

// Draws a shown widget as it is on screen into a PNG file; false when it cannot be drawn
// (not shown yet, no size). Waits for the widget to have drawn a few frames first.
bool saveScreenshot(Gtk::Widget& widget, const std::filesystem::path& file);

}  // namespace nb::test
