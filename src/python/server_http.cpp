#include "python/server_http.hpp"

#include <vector>

#include "common/base64.hpp"

namespace penvara {
namespace {

// Recognised text for one image; far more than any formula, far less than memory.
constexpr std::int64_t kMaxReplyBytes = std::int64_t{16} << 20;

}  // namespace

Result<platform::HttpReply> SendMultipartRequest(const std::string& url, std::string_view base64,
                                                 std::chrono::milliseconds limit) {
    std::string image;
    Error decoded = DecodeBase64Into(base64, [&](std::string_view bytes) { image.append(bytes); });
    if (decoded) return Result<platform::HttpReply>::Failure(decoded);
    const std::vector<platform::FormPart> form = {{"image", image, "upload.png"},
                                                  {"file_type", "text_formula"},
                                                  {"resized_shape", "768"},
                                                  {"embed_sep", " $,$ "},
                                                  {"isolated_sep", "\n$$\n,\n$$\n"}};
    // Recognising a large image may keep the server silent for long, so only the whole exchange is limited.
    return platform::HttpPostForm(
        url, form,
        {.maxBytes = kMaxReplyBytes, .stall = std::chrono::seconds{0}, .total = limit, .loopbackOnly = true});
}

}  // namespace penvara
