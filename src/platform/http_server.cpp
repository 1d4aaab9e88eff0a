#include "platform/http_server.hpp"

#include <sys/socket.h>

#include <memory>

#include "platform/connection_threads.hpp"
#include "platform/process_log.hpp"

namespace penvara::platform {
namespace {

constexpr int kListenBacklog = 1024;
// Each read of a request, and the wait for the next request on a kept connection. A local client sends
// a request at once, so a connection quiet for longer is closed rather than kept.
constexpr time_t kReadTimeoutSeconds = 5;
constexpr time_t kKeepAliveSeconds = 5;

}  // namespace

void ConfigureLoopbackServer(httplib::Server& server, std::size_t maxThreads) {
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    server.set_socket_options([listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listening = sock;
    });
    server.set_tcp_nodelay(true);
    // The library listens with a backlog of 5, so a burst of connections on a busy machine has new ones
    // dropped and retried a second later. The task queue is made once the socket listens and before the
    // first accept: the place to lengthen the backlog (listening again only changes it).
    server.new_task_queue = [listening, maxThreads] {
        listen(*listening, kListenBacklog);
        return new ConnectionThreads(maxThreads);
    };
    server.set_read_timeout(kReadTimeoutSeconds);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        ProcessLog("http: error serving " + req.remote_addr + ": " + ExceptionText(ep));
        res.status = 500;
        res.set_content("internal server error\n", "text/plain; charset=utf-8");
    });
}

bool ReadsBodyToTheEnd(const httplib::Request& req) {
    const bool bodyMethod = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "PRI";
    return bodyMethod && !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding");
}

Result<std::string> ReadBodyWithin(const httplib::Request& req, const httplib::ContentReader& content,
                                   std::size_t limit) {
    const auto announced = req.get_header_value<uint64_t>("Content-Length");
    if (announced > limit) return Result<std::string>::Failure("request too large");
    std::string body;
    body.reserve(announced);
    bool within = true;
    bool read = content([&](const char* data, size_t length) {
        within = length <= limit - body.size();
        if (within) body.append(data, length);
        return within;
    });
    if (!within) return Result<std::string>::Failure("request too large");
    if (!read) return Result<std::string>::Failure("request body could not be read");
    return body;
}

void ReplyThenClose(httplib::Response& res, int status, std::string content, const char* type) {
    res.status = status;
    res.set_header("Connection", "close");
    const size_t length = content.size();
    // A provider that reports failure after writing everything is the library's one way to end the
    // connection after a reply.
    res.set_content_provider(length, type, [content = std::move(content)](size_t, size_t, httplib::DataSink& sink) {
        sink.write(content.data(), content.size());
        return false;
    });
}

void SendUncompressed(httplib::Response& res, std::string_view body, const char* type,
                      std::shared_ptr<const void> owner) {
    // A provider of known length is sent without compression.
    res.set_content_provider(body.size(), type, [body, owner](size_t offset, size_t length, httplib::DataSink& sink) {
        return sink.write(body.data() + offset, length);
    });
}

void RefuseOtherBodies(httplib::Server& server) {
    auto refuse = [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
        ReplyThenClose(res, 404, "not found\n", "text/plain; charset=utf-8");
    };
    server.Post(".*", refuse);
    server.Put(".*", refuse);
    server.Patch(".*", refuse);
    server.Delete(".*", refuse);
}

}  // namespace penvara::platform
