/*
 * Fetches a URL with a blocking libcurl GET, into a string or an open file. Both public calls fill
 * a Sink and pass it to Transfer, which sets up a fresh handle, lets libcurl feed the body to
 * Write, and returns an empty Error on success. The Sink carries the byte count and the cap flag
 * from Write back to Transfer.
 */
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
    // A static local is initialised a single time even when several threads arrive together; the
    // others wait until it is done.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// Where the body goes, and how much of it has come; a body past the cap ends the transfer.
struct Sink {
    std::string* text = nullptr;
    std::FILE* file = nullptr;
    std::int64_t maxBytes = 0;
    std::int64_t received = 0;
    bool tooLarge = false;
};

size_t Write(char* data, size_t size, size_t count, void* target) {
    auto& sink = *static_cast<Sink*>(target);
    const size_t n = size * count;
    // The count includes the chunk in hand, so a body of exactly maxBytes passes and one more byte
    // fails. Text already appended stays in the sink; HttpGet discards it on failure.
    sink.received += static_cast<std::int64_t>(n);
    if (sink.maxBytes > 0 && sink.received > sink.maxBytes) {
        sink.tooLarge = true;
        return 0;  // anything short of n aborts the transfer
    }
    if (sink.text) {
        sink.text->append(data, n);
        return n;
    }
    return std::fwrite(data, 1, n, sink.file);
}

Error Transfer(const std::string& url, Sink& sink, const HttpLimits& limits) {
    InitOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return "cannot start a transfer";
    char message[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http,file");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // These time options take whole seconds. A zero stall or total turns that limit off.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.total.count()));
    // A declared length over the cap is refused before any of the body is read.
    if (limits.maxBytes > 0) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) return {};
    // The cap is reported first, since libcurl sees a stop in Write only as a write error. A
    // declared length over the cap ends with the second code instead, before Write is called.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return TooLargeText(limits.maxBytes);
    // libcurl does not fill the buffer for every failure; the general text for the code stands in
    // when it is empty.
    return message[0] ? std::string(message) : std::string(curl_easy_strerror(code));
}

}  // namespace

std::string TooLargeText(std::int64_t maxBytes) {
    return "the reply is larger than " + std::to_string(maxBytes) + " bytes";
}

Result<std::string> HttpGet(const std::string& url, const HttpLimits& limits) {
    std::string body;
    Sink sink{&body, nullptr, limits.maxBytes};
    if (Error e = Transfer(url, sink, limits)) return Result<std::string>::failure(e);
    return body;
}

Error HttpDownload(const std::string& url, std::FILE* into, const HttpLimits& limits) {
    Sink sink{nullptr, into, limits.maxBytes};
    Error e = Transfer(url, sink, limits);
    // Takes precedence over the transfer's error, so a full disk is told as a write failure. The
    // flush matters after a good transfer too, as the last bytes may still be in the stream's
    // buffer.
    if (std::ferror(into) || std::fflush(into) != 0) return "write: " + SystemErrorText(errno);
    return e;
}

}  // namespace penvara::platform
