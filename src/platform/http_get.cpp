#include "platform/http_get.hpp"

#include <curl/curl.h>

#include <cerrno>
#include <memory>

#include "platform/files.hpp"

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

Error Transfer(const std::string& url, curl_write_callback write, void* target) {
    InitOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return "cannot start a transfer";
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https,http,file");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, target);
    CURLcode code = curl_easy_perform(curl.get());
    if (code == CURLE_OK) return {};
    return message[0] ? std::string(message) : std::string(curl_easy_strerror(code));
}

}  // namespace

Result<std::string> HttpGet(const std::string& url) {
    std::string body;
    Error e = Transfer(url, AppendToString, &body);
    return {std::move(body), std::move(e)};
}

Error HttpDownload(const std::string& url, std::FILE* into) {
    Error e = Transfer(url, WriteToFile, into);
    if (std::ferror(into) || std::fflush(into) != 0) return "write: " + SystemErrorText(errno);
    return e;
}

}  // namespace penvara::platform
