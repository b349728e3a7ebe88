// Precompiled for the unit and integration test programs.
#pragma once

#include "Standard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
