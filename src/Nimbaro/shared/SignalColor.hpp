#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Color.hpp"

namespace nb {

// The colour of a trading-signal label such as "Strong Buy": bullish for a buy, bearish for a
// sell, neutral for anything else or no label. Pure; callable from any thread.
Color signalColor(std::optional<std::string_view> label);

}  // namespace nb
