#include "platform/http_server.hpp"

#include <sys/socket.h>

#include "platform/process_log.hpp"

namespace penvara::platform {

void ConfigureLoopbackServer(httplib::Server& server) {
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_tcp_nodelay(true);
    server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        ProcessLog("http: error serving " + req.remote_addr + ": " + ExceptionText(ep));
        res.status = 500;
        res.set_content("internal server error\n", "text/plain; charset=utf-8");
    });
}

}  // namespace penvara::platform
