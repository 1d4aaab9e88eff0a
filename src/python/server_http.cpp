#include "python/server_http.hpp"

#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "common/base64.hpp"

namespace penvara {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Easy NewEasy(const std::string& url, std::chrono::milliseconds limit, std::string& body) {
    static CurlGlobal global;
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");  // loopback only: never through a configured proxy
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(
        easy.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
            static_cast<std::string*>(out)->append(data, size * n);
            return size * n;
        });
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    return easy;
}

Result<HttpReply> Perform(CURL* easy, std::string& body) {
    CURLcode rc = curl_easy_perform(easy);
    if (rc != CURLE_OK) return Result<HttpReply>::failure(curl_easy_strerror(rc));
    HttpReply reply;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(body);
    return reply;
}

// Hands the decoded image to libcurl as it sends, so the bytes are held once, here.
struct ImageSource {
    std::string bytes;
    size_t offset = 0;
};

size_t ReadImage(char* buffer, size_t size, size_t n, void* arg) {
    auto* source = static_cast<ImageSource*>(arg);
    size_t count = std::min(size * n, source->bytes.size() - source->offset);
    std::memcpy(buffer, source->bytes.data() + source->offset, count);
    source->offset += count;
    return count;
}

int SeekImage(void* arg, curl_off_t offset, int origin) {
    auto* source = static_cast<ImageSource*>(arg);
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > source->bytes.size())
        return CURL_SEEKFUNC_FAIL;
    source->offset = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

}  // namespace

Result<HttpReply> HttpGet(const std::string& url, std::chrono::milliseconds limit) {
    std::string body;
    Easy easy = NewEasy(url, limit, body);
    return Perform(easy.get(), body);
}

Result<HttpReply> sendMultipartRequest(const std::string& url, std::string_view base64,
                                       std::chrono::milliseconds limit) {
    ImageSource image;
    Error decoded = DecodeBase64Into(base64, [&](std::string_view bytes) { image.bytes.append(bytes); });
    if (decoded) return Result<HttpReply>::failure(decoded);

    std::string body;
    Easy easy = NewEasy(url, limit, body);
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(easy.get()), &curl_mime_free);
    curl_mimepart* part = curl_mime_addpart(form.get());
    curl_mime_name(part, "image");
    curl_mime_filename(part, "upload.png");
    curl_mime_type(part, "application/octet-stream");
    curl_mime_data_cb(part, static_cast<curl_off_t>(image.bytes.size()), ReadImage, SeekImage, nullptr, &image);
    const char* fields[][2] = {{"file_type", "text_formula"},
                               {"resized_shape", "768"},
                               {"embed_sep", " $,$ "},
                               {"isolated_sep", "\n$$\n,\n$$\n"}};
    for (const auto& [name, value] : fields) {
        part = curl_mime_addpart(form.get());
        curl_mime_name(part, name);
        curl_mime_data(part, value, CURL_ZERO_TERMINATED);
    }
    curl_easy_setopt(easy.get(), CURLOPT_MIMEPOST, form.get());
    // libcurl would otherwise wait for "100 Continue" before sending a large image.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, "Expect:"),
                                                                        &curl_slist_free_all);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    return Perform(easy.get(), body);
}

}  // namespace penvara
