#include "platform/http_client.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files.hpp"

namespace penvara::platform {
namespace {

// libcurl must be initialised once, before any thread uses it.
void InitOnce() {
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

bool IsLoopback(const sockaddr& address) {
    if (address.sa_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.sa_family != AF_INET6) return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// Checked on the address actually connected to, so no name, redirect or resolver can lead elsewhere.
curl_socket_t OpenLoopbackSocket(void*, curlsocktype, curl_sockaddr* address) {
    if (!IsLoopback(address->addr)) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// One easy handle with every safety option set; the request kinds add their own parts before Perform.
class Transfer {
public:
    Transfer(const std::string& url, Sink& sink, const HttpOptions& options)
        : easy_((InitOnce(), curl_easy_init()), &curl_easy_cleanup), sink_(sink) {
        CURL* c = easy_.get();
        if (!c) return;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message_);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink_);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect.count()));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall.count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total.count()));
        // A declared length over the cap is refused before any of the body is read.
        if (options.maxBytes > 0)
            curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
        if (options.loopbackOnly) {
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_PROXY, "");
            curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OpenLoopbackSocket);
        } else {
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http,file");
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* Handle() const { return easy_.get(); }

    Error Perform() {
        if (!easy_) return "cannot start a transfer";
        CURLcode code = curl_easy_perform(easy_.get());
        if (code == CURLE_OK) return {};
        if (sink_.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return TooLargeText(sink_.maxBytes);
        return message_[0] ? std::string(message_) : std::string(curl_easy_strerror(code));
    }

private:
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_;
    Sink& sink_;
    char message_[CURL_ERROR_SIZE] = {};
};

Error Get(const std::string& url, Sink& sink, const HttpOptions& options) {
    Transfer transfer(url, sink, options);
    curl_easy_setopt(transfer.Handle(), CURLOPT_FAILONERROR, 1L);
    return transfer.Perform();
}

// A form part's value handed to libcurl as it sends, so the bytes are held once, by the caller.
struct PartSource {
    std::string_view bytes;
    size_t offset = 0;
};

size_t ReadPart(char* buffer, size_t size, size_t n, void* arg) {
    auto& source = *static_cast<PartSource*>(arg);
    size_t count = std::min(size * n, source.bytes.size() - source.offset);
    std::memcpy(buffer, source.bytes.data() + source.offset, count);
    source.offset += count;
    return count;
}

int SeekPart(void* arg, curl_off_t offset, int origin) {
    auto& source = *static_cast<PartSource*>(arg);
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > source.bytes.size())
        return CURL_SEEKFUNC_FAIL;
    source.offset = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

}  // namespace

std::string TooLargeText(std::int64_t maxBytes) {
    return "the reply is larger than " + std::to_string(maxBytes) + " bytes";
}

Result<std::string> HttpGet(const std::string& url, const HttpOptions& options) {
    std::string body;
    Sink sink{&body, nullptr, options.maxBytes};
    if (Error e = Get(url, sink, options)) return Result<std::string>::Failure(e);
    return body;
}

Error HttpDownload(const std::string& url, std::FILE* into, const HttpOptions& options) {
    Sink sink{nullptr, into, options.maxBytes};
    Error e = Get(url, sink, options);
    if (std::ferror(into) || std::fflush(into) != 0) return "write: " + SystemErrorText(errno);
    return e;
}

Result<HttpReply> HttpPostForm(const std::string& url, const std::vector<FormPart>& parts, const HttpOptions& options) {
    HttpReply reply;
    Sink sink{&reply.body, nullptr, options.maxBytes};
    Transfer transfer(url, sink, options);
    CURL* c = transfer.Handle();
    std::vector<PartSource> sources(parts.size());  // sized once: libcurl holds pointers into it
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(c), &curl_mime_free);
    for (size_t i = 0; i < parts.size(); ++i) {
        sources[i].bytes = parts[i].value;
        curl_mimepart* part = curl_mime_addpart(form.get());
        curl_mime_name(part, parts[i].name.c_str());
        if (!parts[i].fileName.empty()) {
            curl_mime_filename(part, parts[i].fileName.c_str());
            curl_mime_type(part, "application/octet-stream");
        }
        curl_mime_data_cb(part, static_cast<curl_off_t>(parts[i].value.size()), ReadPart, SeekPart, nullptr,
                          &sources[i]);
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());
    // libcurl would otherwise wait for "100 Continue" before sending a large body.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, "Expect:"),
                                                                        &curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (Error e = transfer.Perform()) return Result<HttpReply>::Failure(e);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

}  // namespace penvara::platform
