#pragma once
// Plain HTTP(S) GET with libcurl: certificates verified, no time limit and no headers of our own.
// http, https and file:// addresses; redirects are followed only to https, never to a local file. A reply
// outside 200-299 is a failure with curl's own text ("The requested URL returned error: 404").
#include <cstdio>
#include <string>

#include "common/result.hpp"

namespace penvara::platform {

// The whole body in memory; the error is the transfer's own text (no connection, certificate refused...).
Result<std::string> HttpGet(const std::string& url);

// Streams the body into the open file. A failed write is reported as "write: reason".
Error HttpDownload(const std::string& url, std::FILE* into);

}  // namespace penvara::platform
