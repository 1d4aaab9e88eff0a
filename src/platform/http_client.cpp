/*
 * Runs libcurl transfers and turns each outcome into an Error or a Result. A request builds a Sink
 * for the reply and a Transfer that owns one easy handle; Perform blocks while libcurl calls Write
 * with the body's bytes. Options go in before Perform, and what libcurl holds by pointer (the
 * Sink, the form, its sources, the headers) must live until it returns. GET fails on an HTTP error
 * status, while the form POST hands the status back with the body.
 */
#include "platform/http_client.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/curl_library.hpp"
#include "platform/files.hpp"

namespace penvara::platform {
namespace {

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
    // Counted before anything is stored, so the chunk that crosses the cap is dropped whole: with
    // a cap of 100 and 90 received, a chunk of 20 makes 110 and none of it is kept.
    sink.received += static_cast<std::int64_t>(n);
    if (sink.maxBytes > 0 && sink.received > sink.maxBytes) {
        sink.tooLarge = true;
        return 0;  // anything short of n aborts the transfer
    }
    if (sink.text) {
        sink.text->append(data, n);
        return n;
    }
    // A short write also aborts the transfer; HttpDownload then finds the stream's error flag set.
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
// Without libcurl there is no handle, and Perform reports why.
class Transfer {
public:
    // On an early return easy_ stays null, and Set must not be called, since it uses the library
    // and the handle unchecked.
    Transfer(const std::string& url, Sink& sink, const HttpOptions& options) : curl_(Curl()), sink_(sink) {
        if (!curl_.Ok() || !(easy_ = curl_.value->easyInit())) return;
        Set(CURLOPT_URL, url.c_str());
        Set(CURLOPT_SSL_VERIFYPEER, 1L);
        Set(CURLOPT_SSL_VERIFYHOST, 2L);
        Set(CURLOPT_NOSIGNAL, 1L);
        Set(CURLOPT_ERRORBUFFER, message_);
        Set(CURLOPT_WRITEFUNCTION, Write);
        Set(CURLOPT_WRITEDATA, &sink_);
        Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect.count()));
        Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall.count()));
        Set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total.count()));
        // A declared length over the cap is refused before any of the body is read.
        if (options.maxBytes > 0) Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
        if (options.loopbackOnly) {
            Set(CURLOPT_PROTOCOLS_STR, "http,https");
            Set(CURLOPT_PROXY, "");
            Set(CURLOPT_OPENSOCKETFUNCTION, OpenLoopbackSocket);
        } else {
            Set(CURLOPT_PROTOCOLS_STR, "https,http,file");
            Set(CURLOPT_FOLLOWLOCATION, 1L);
            Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
        }
    }
    ~Transfer() {
        if (easy_) curl_.value->easyCleanup(easy_);
    }
    // A copy would clean up the same handle twice.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Null when there is no handle.
    CURL* Handle() const { return easy_; }
    const CurlLibrary& Library() const { return *curl_.value; }

    // libcurl reads the value from a variadic argument list, so its type must be exactly what the
    // option expects: long for numbers (hence 1L and the casts), curl_off_t for large sizes.
    template <class V>
    void Set(CURLoption option, V value) {
        curl_.value->easySetopt(easy_, option, value);
    }

    Error Perform() {
        if (!curl_.Ok()) return curl_.error;
        if (!easy_) return "cannot start a transfer";
        CURLcode code = curl_.value->easyPerform(easy_);
        if (code == CURLE_OK) return {};
        // Tested before curl's own text, because a cap hit in Write reaches libcurl only as a
        // failed write. The other code covers a declared length: with a cap of 1000 and 5000
        // declared, Write never ran and tooLarge is still false.
        if (sink_.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return TooLargeText(sink_.maxBytes);
        return message_[0] ? std::string(message_) : std::string(curl_.value->easyStrerror(code));
    }

private:
    const Result<const CurlLibrary*>& curl_;
    CURL* easy_ = nullptr;
    Sink& sink_;
    char message_[CURL_ERROR_SIZE] = {};
};

Error Get(const std::string& url, Sink& sink, const HttpOptions& options) {
    Transfer transfer(url, sink, options);
    // Without this option a 404 would count as success and its error page would be returned as the
    // body.
    if (transfer.Handle()) transfer.Set(CURLOPT_FAILONERROR, 1L);
    return transfer.Perform();
}

// A form part's value handed to libcurl as it sends, so the bytes are held once, by the caller.
struct PartSource {
    std::string_view bytes;
    size_t offset = 0;
};

size_t ReadPart(char* buffer, size_t size, size_t n, void* arg) {
    auto& source = *static_cast<PartSource*>(arg);
    // The offset never exceeds the size, so the subtraction cannot wrap. Ten bytes read through a
    // buffer of four give 4, 4, 2 and then 0, which ends the part.
    size_t count = std::min(size * n, source.bytes.size() - source.offset);
    std::memcpy(buffer, source.bytes.data() + source.offset, count);
    source.offset += count;
    return count;
}

// Lets libcurl rewind a part when it has to send the body again. An offset equal to the size is
// accepted and makes the next read return 0.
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
    // Checked before the transfer's own error, so a failed write is not hidden behind curl's
    // general text. The flush brings out failures of bytes still buffered in the stream, which
    // stays open for the caller.
    if (std::ferror(into) || std::fflush(into) != 0) return "write: " + SystemErrorText(errno);
    return e;
}

Result<HttpReply> HttpPostForm(const std::string& url, const std::vector<FormPart>& parts, const HttpOptions& options) {
    HttpReply reply;
    Sink sink{&reply.body, nullptr, options.maxBytes};
    Transfer transfer(url, sink, options);
    if (!transfer.Handle()) return Result<HttpReply>::Failure(transfer.Perform());
    const CurlLibrary& curl = transfer.Library();
    std::vector<PartSource> sources(parts.size());  // sized once: libcurl holds pointers into it
    // Declared after the transfer, so the form is freed while its handle still exists.
    std::unique_ptr<curl_mime, decltype(curl.mimeFree)> form(curl.mimeInit(transfer.Handle()), curl.mimeFree);
    for (size_t i = 0; i < parts.size(); ++i) {
        sources[i].bytes = parts[i].value;
        curl_mimepart* part = curl.mimeAddpart(form.get());
        curl.mimeName(part, parts[i].name.c_str());
        if (!parts[i].fileName.empty()) {
            curl.mimeFilename(part, parts[i].fileName.c_str());
            curl.mimeType(part, "application/octet-stream");
        }
        // The size given up front lets libcurl announce the body's length. No free callback is
        // passed, since the sources belong to this function.
        curl.mimeDataCb(part, static_cast<curl_off_t>(parts[i].value.size()), ReadPart, SeekPart, nullptr, &sources[i]);
    }
    transfer.Set(CURLOPT_MIMEPOST, form.get());
    // libcurl would otherwise wait for "100 Continue" before sending a large body.
    std::unique_ptr<curl_slist, decltype(curl.slistFreeAll)> headers(curl.slistAppend(nullptr, "Expect:"),
                                                                     curl.slistFreeAll);
    transfer.Set(CURLOPT_HTTPHEADER, headers.get());
    if (Error e = transfer.Perform()) return Result<HttpReply>::Failure(e);
    // Any HTTP status gets here, as CURLOPT_FAILONERROR is not set for a POST: a 404 returns
    // status 404 with its body.
    curl.easyGetinfo(transfer.Handle(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

}  // namespace penvara::platform
