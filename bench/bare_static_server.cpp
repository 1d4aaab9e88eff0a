// The least a static file server built on the same HTTP library does: serve one folder on a loopback
// port with the library's own file serving and the image server's transport settings (no delay on
// small writes, up to 1000 requests per connection), and none of its checks. The image server is
// measured against it.
//   bare_static_server FOLDER PORT
#include <cstdio>
#include <cstdlib>

#include <httplib.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bare_static_server FOLDER PORT\n");
        return 2;
    }
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    if (!server.set_mount_point("/", argv[1])) {
        std::fprintf(stderr, "bare_static_server: cannot serve %s\n", argv[1]);
        return 1;
    }
    return server.listen("127.0.0.1", std::atoi(argv[2])) ? 0 : 1;
}
