#pragma once
// The one HTTP(S) client, on libcurl: certificates verified, no headers of our own, and always time-limited.
// http, https and file:// addresses; redirects are followed only to https, never to a local file. The error
// of a failed transfer is curl's own text ("The requested URL returned error: 404").
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace penvara::platform {

// How much a transfer may take and where it may go. A peer that stops sending or never answers cannot
// hold a caller for ever.
struct HttpOptions {
    std::int64_t maxBytes = 0;                 // a longer body fails the transfer; 0: no cap
    std::chrono::milliseconds connect{15000};  // to set up the connection
    std::chrono::seconds stall{30};            // a body arriving at under a byte a second for this long fails; 0: none
    std::chrono::milliseconds total{0};        // the whole transfer; 0: only the limits above
    // Only to this machine's loopback addresses over http(s), never through a configured proxy and never
    // redirected: for servers of our own on this machine.
    bool loopbackOnly = false;
};

// "the reply is larger than N bytes"
std::string TooLargeText(std::int64_t maxBytes);

// GET: the whole body in memory. A reply outside 200-299 is a failure.
Result<std::string> HttpGet(const std::string& url, const HttpOptions& options = {});

// GET streamed into the open file; a reply outside 200-299 is a failure. A failed write is reported as
// "write: reason".
Error HttpDownload(const std::string& url, std::FILE* into, const HttpOptions& options = {});

// One part of a multipart form. The value is sent from the caller's memory, which must outlive the request.
struct FormPart {
    std::string name;
    std::string_view value;
    std::string fileName{};  // when set, the part is a file of type application/octet-stream
};

// A reply with its status, whatever the status is.
struct HttpReply {
    long status = 0;
    std::string body;
};

// POSTs the parts, in their order, as multipart/form-data.
Result<HttpReply> HttpPostForm(const std::string& url, const std::vector<FormPart>& parts,
                               const HttpOptions& options = {});

}  // namespace penvara::platform
