#pragma once
// The two HTTP exchanges with the recognition server, over libcurl.
#include <chrono>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace penvara {

struct HttpReply {
    long status = 0;
    std::string body;
};

// GET with a limit on the whole exchange.
Result<HttpReply> HttpGet(const std::string& url, std::chrono::milliseconds limit);

// POSTs the recognition form: the Base64 text decoded into the "image" part, then the four fields.
// A text that is not Base64 fails before anything is sent.
Result<HttpReply> sendMultipartRequest(const std::string& url, std::string_view base64,
                                       std::chrono::milliseconds limit);

}  // namespace penvara
