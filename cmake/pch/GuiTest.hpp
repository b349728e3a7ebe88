// Precompiled for the GUI test programs.
#pragma once

#include "Test.hpp"
#include "Toolkit.hpp"
