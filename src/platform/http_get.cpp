#include "platform/http_get.hpp"

#include <curl/curl.h>

#include <memory>

namespace penvara::platform {
namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// libcurl must be initialised once, before any thread uses it.
void InitOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

size_t AppendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
    return std::fwrite(data, 1, size * count, static_cast<std::FILE*>(target));
}

Result<long> Transfer(const std::string& url, curl_write_callback write, void* target) {
    InitOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return Result<long>::failure("cannot start an HTTP transfer");
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, target);
    CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        std::string text = message[0] ? message : curl_easy_strerror(code);
        return Result<long>::failure("Get \"" + url + "\": " + text);
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace

Result<HttpReply> HttpGet(const std::string& url) {
    HttpReply reply;
    Result<long> status = Transfer(url, AppendToString, &reply.body);
    if (!status.ok()) return Result<HttpReply>::failure(status.error);
    reply.status = status.value;
    return reply;
}

Result<long> HttpDownload(const std::string& url, std::FILE* into) { return Transfer(url, WriteToFile, into); }

}  // namespace penvara::platform
