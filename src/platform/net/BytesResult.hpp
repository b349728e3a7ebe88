#pragma once

#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/LineStream.hpp"

namespace nb {

// An answer head with its body still arriving, read as text lines (see LineStream).
struct BytesResult {
  HTTPURLResponse response;
  LineStream lines;
};

}  // namespace nb
