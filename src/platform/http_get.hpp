#pragma once
// Plain HTTP(S) GET with libcurl: certificates verified, no headers of our own, and always time-limited.
// http, https and file:// addresses; redirects are followed only to https, never to a local file. A reply
// outside 200-299 is a failure with curl's own text ("The requested URL returned error: 404").
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/result.hpp"

namespace penvara::platform {

// How much a transfer may take. A peer that stops sending or never answers cannot hold a caller for ever.
struct HttpLimits {
    std::int64_t maxBytes = 0;         // a longer body fails the transfer; 0: no cap
    std::chrono::seconds connect{15};  // to set up the connection
    std::chrono::seconds stall{30};    // a body arriving at under a byte a second for this long fails
    std::chrono::seconds total{0};     // the whole transfer; 0: only the limits above
};

// "the reply is larger than N bytes"
std::string TooLargeText(std::int64_t maxBytes);

// The whole body in memory; the error is the transfer's own text (no connection, certificate refused...).
Result<std::string> HttpGet(const std::string& url, const HttpLimits& limits = {});

// Streams the body into the open file. A failed write is reported as "write: reason".
Error HttpDownload(const std::string& url, std::FILE* into, const HttpLimits& limits = {});

}  // namespace penvara::platform
