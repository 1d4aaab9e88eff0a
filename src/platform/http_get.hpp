#pragma once
// Plain HTTP(S) GET with libcurl: redirects followed, certificates verified, no time limit and no headers
// of our own. file:// addresses work too (status 0 then means the file was read).
#include <cstdio>
#include <string>

#include "common/result.hpp"

namespace penvara::platform {

struct HttpReply {
    long status = 0;
    std::string body;
};

// The whole body in memory; the error is the transfer's own text (no connection, certificate refused...).
Result<HttpReply> HttpGet(const std::string& url);

// Streams the body into the open file; returns the status. A failed write is reported as the transfer's
// error ("Failed writing received data to disk/application").
Result<long> HttpDownload(const std::string& url, std::FILE* into);

// True for status 0 (non-HTTP transfers) and 200-299.
inline bool IsSuccessStatus(long status) { return status == 0 || (status >= 200 && status <= 299); }

}  // namespace penvara::platform
