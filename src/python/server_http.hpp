#pragma once
// The recognition request to the recognition server.
#include <chrono>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/http_client.hpp"

namespace penvara {

// POSTs the recognition form: the Base64 text decoded into the "image" part, then the four fields. The reply
// comes back whatever its status. A text that is not Base64 fails before anything is sent.
Result<platform::HttpReply> SendMultipartRequest(const std::string& url, std::string_view base64,
                                                 std::chrono::milliseconds limit);

}  // namespace penvara
