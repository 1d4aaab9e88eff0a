// The least a server on the same HTTP library does to answer the bridge's first call: one route that
// returns a fixed reply. Browser mode's start-up is measured against it (startup_compare.py).
//   bare_bridge_server --port PORT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <httplib.h>

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "--port") != 0) {
        std::fprintf(stderr, "usage: bare_bridge_server --port PORT\n");
        return 2;
    }
    httplib::Server server;
    server.Post("/api/call", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"result":"0.2.0"})", "application/json");
    });
    std::printf("http://127.0.0.1:%s/#token=0\n", argv[2]);
    std::fflush(stdout);
    return server.listen("127.0.0.1", std::atoi(argv[2])) ? 0 : 1;
}
