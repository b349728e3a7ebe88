#pragma once

#include <curl/curl.h>

#include "platform/net/URLError.hpp"

namespace nb {

// The URL-loading error for a failed libcurl transfer: the platform's code for the failure and
// its standard text followed by libcurl's explanation (the error buffer, else curl's own text).
URLError urlErrorFromCurl(CURLcode code, const char* errorBuffer);

}  // namespace nb
