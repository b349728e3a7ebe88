// Precompiled for the platform GUI library, whose web views stand on WebKitGTK.
#pragma once

#include "Toolkit.hpp"

#include <webkit/webkit.h>
