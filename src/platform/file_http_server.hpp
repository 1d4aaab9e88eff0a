#pragma once
// A loopback HTTP/1.1 server that answers GET and HEAD with whole files, or parts of them, the way
// static servers do: one thread waits on every connection at once (epoll), so an idle connection holds
// no thread, and a file goes from the page cache to the socket with sendfile, never through a buffer of
// ours. What a request is answered with is the handler's decision; ranges, HEAD, keep-alive and
// time-outs are the server's.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/http_request_head.hpp"

namespace penvara::platform {

struct FileReply {
    int status = 200;
    std::string fields;  // more header lines, each ending in CRLF
    std::string contentType;
    std::string text;  // the body when no file is given
    int file = -1;     // an open regular file sent instead of `text`; the server closes it
    std::uint64_t fileSize = 0;
};

using FileHandler = std::function<FileReply(const RequestHead&)>;

struct FileServerSettings {
    std::string commonFields;               // header lines on every reply, each ending in CRLF
    std::chrono::seconds readTimeout{5};    // for each part of a request, and between requests
    std::chrono::seconds writeTimeout{30};  // for each part of a reply the client takes
    std::size_t maxRequestsPerConnection = 1000;
};

class FileHttpServer {
public:
    FileHttpServer(FileServerSettings settings, FileHandler handler);
    ~FileHttpServer();
    FileHttpServer(const FileHttpServer&) = delete;
    FileHttpServer& operator=(const FileHttpServer&) = delete;

    // Listens on the address and port (0: one the system chooses) and gives the port, or the platform's
    // reason with errno left set. Only SO_REUSEADDR: a second process must not share the port.
    Result<int> Bind(const std::string& address, int port);
    // Answers connections until Stop; an error when waiting for them fails.
    Error Serve();
    // Ends Serve from any thread, closing every connection.
    void Stop();

private:
    struct Connection;
    enum class Sent { All, Blocked, Failed };
    void Accept();
    void Progress(Connection& c);
    Sent Flush(Connection& c);
    void StartReply(Connection& c, const RequestHead& head);
    void Queue(Connection& c, FileReply reply, const RequestHead& head);
    void Drop(int fd);
    void ExpireQuiet();

    const FileServerSettings settings_;
    const FileHandler handler_;
    int listener_ = -1;
    int epoll_ = -1;
    int wake_ = -1;
    bool acceptPaused_ = false;
    std::chrono::steady_clock::time_point now_;             // read once per wake
    std::vector<std::unique_ptr<Connection>> connections_;  // by socket number
};

}  // namespace penvara::platform
