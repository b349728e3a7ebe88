// Precompiled for the GUI libraries and the GUI tests: gtkmm (with GLib, GIO and GTK) on top
// of the standard headers.
#pragma once

#include "Standard.hpp"

#include <gtkmm.h>
