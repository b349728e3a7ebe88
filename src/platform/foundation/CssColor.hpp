#pragma once

#include <string>

#include "platform/foundation/Color.hpp"

namespace nb {

// A colour as a CSS "rgba(r,g,b,a)" text for GTK's style sheets, its opacity multiplied by
// `opacity`. The opacity is written with a "." whatever the locale: GTK sets the user's locale
// at start, and under one with a decimal comma "%f" would write "0,350", which CSS rejects.
std::string cssColor(const Color& color, double opacity = 1.0);

}  // namespace nb
