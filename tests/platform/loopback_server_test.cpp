/*
 * Checks that connections which occupy a loopback server do not hold up a normal request, and that
 * unwanted bodies are left unread. Both tests use raw sockets, which can stay silent, stop in the
 * middle of a header or keep sending after the head. In the crowd test, handlers block inside
 * CrowdedServer until its destructor releases them, while an ordinary client is timed. The body
 * test starts a fresh server for each case and judges it by the first bytes of its reply.
 */
#include "platform/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/guarded_server.hpp"

namespace penvara::platform {
namespace {

using namespace std::chrono_literals;

int Connect(int port, const std::string& send) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (!send.empty()) {
        EXPECT_EQ(write(fd, send.data(), send.size()), static_cast<ssize_t>(send.size()));
    }
    return fd;
}

// A server with the shared settings, whose /long requests last until released.
class CrowdedServer {
public:
    CrowdedServer() {
        ConfigureLoopbackServer(server_);
        server_.Get("/quick",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        server_.Get("/long", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mu_);
            // The handler counts itself before it waits. Waiting gives up mu_, so the other long
            // requests can enter and be counted too. Once released_ is set, a late request passes
            // straight through.
            ++running_;
            changed_.notify_all();
            changed_.wait_for(lock, 30s, [this] { return released_; });
            res.set_content("done", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~CrowdedServer() {
        {
            // The flag changes under the mutex, so a handler that has just found it false cannot
            // miss the notification. Release comes before stop and join, or the shutdown could
            // meet handlers still sitting out their 30 seconds.
            std::lock_guard lock(mu_);
            released_ = true;
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }
    int Port() const { return port_; }
    // True once `n` long requests are being served at the same time.
    bool LongRunning(int n) {
        std::unique_lock lock(mu_);
        // running_ only goes up. It equals the number of simultaneous requests because a handler
        // stays until release or its 30 second limit.
        return changed_.wait_for(lock, 10s, [&] { return running_ >= n; });
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable changed_;
    int running_ = 0;
    bool released_ = false;
};

TEST(LoopbackServer, IdleSlowAndLongConnectionsLeaveANormalRequestFast) {
    CrowdedServer server;
    std::vector<int> crowd;
    for (int i = 0; i < 200; ++i) crowd.push_back(Connect(server.Port(), ""));  // idle
    for (int i = 0; i < 70; ++i)
        crowd.push_back(Connect(server.Port(), "GET /quick HTTP/1.1\r\nHost: loc"));  // slow headers
    for (int i = 0; i < 64; ++i)
        crowd.push_back(Connect(server.Port(), "GET /long HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    EXPECT_TRUE(server.LongRunning(64));  // connections are served in order, so all the crowd is in

    httplib::Client client("127.0.0.1", server.Port());
    // A starved request fails after 10 seconds and does not hang the test.
    client.set_read_timeout(10, 0);
    const auto started = std::chrono::steady_clock::now();
    auto reply = client.Get("/quick");
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "ok");
    EXPECT_LT(took, 2s);
    std::printf("normal request with 200 idle, 70 slow-header and 64 long connections open: %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    for (int fd : crowd) close(fd);
}

// What arrives on `fd` within `wait`, up to the connection's end.
std::string ReadFor(int fd, std::chrono::milliseconds wait) {
    std::string got;
    // The deadline is fixed once and the time left is worked out again on each turn, so data that
    // trickles in cannot stretch the wait.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // The check for zero or less must come before poll, which takes a negative timeout as no
        // limit.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // 0 is the peer's orderly end and -1 an error such as a reset; both keep what has arrived
        // so far.
        if (n <= 0) return got;
        got.append(buf, static_cast<size_t>(n));
    }
}

// A body the library would read until the connection ends is never read: a request that gives no
// length has none (the guarded server's connections), and a DELETE to no route is refused unread like
// the other methods (RefuseOtherBodies). Each client goes on sending after its head.
TEST(LoopbackServer, BodiesOfNoRouteOrNoLengthAreNotRead) {
    struct Case {
        bool guarded;
        std::string head;
        std::string reply;
    };
    const Case cases[] = {
        {true, "POST /echo HTTP/1.1\r\nHost: s\r\n\r\n", "HTTP/1.1 200 OK"},
        {true, "PRI /echo HTTP/1.1\r\nHost: s\r\n\r\n", "HTTP/1.1 400 "},
        {false, "DELETE /echo HTTP/1.1\r\nHost: s\r\nContent-Length: 100000000\r\n\r\n", "HTTP/1.1 404 "},
    };
    for (const Case& c : cases) {
        std::unique_ptr<httplib::Server> server;
        if (c.guarded) server = std::make_unique<GuardedServer>();
        else server = std::make_unique<httplib::Server>();
        ConfigureLoopbackServer(*server);
        server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.body.size()) + " bytes", "text/plain");
        });
        if (!c.guarded) RefuseOtherBodies(*server);
        const int port = server->bind_to_any_port("127.0.0.1");
        std::thread serving([&] { server->listen_after_bind(); });
        const int fd = Connect(port, c.head);
        const std::string filler(1 << 16, 'x');
        // The filler is 16 times 65536 bytes, about 1 MB, far below the 100000000 the DELETE
        // announces, so a server reading that body would still be waiting when ReadFor gives up.
        // MSG_DONTWAIT stops the test from blocking on full buffers, and MSG_NOSIGNAL prevents a
        // SIGPIPE if the server has already closed. Short or failed sends do not matter.
        for (int i = 0; i < 16; ++i) send(fd, filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        const std::string reply = ReadFor(fd, 2s);
        EXPECT_TRUE(reply.starts_with(c.reply)) << c.head << reply.substr(0, 100);
        if (c.guarded && c.reply.ends_with("OK")) {
            // "0 bytes" straight after the blank line shows that the handler ran with an empty
            // body despite the filler.
            EXPECT_NE(reply.find("\r\n\r\n0 bytes"), std::string::npos) << reply;
        }
        close(fd);
        server->stop();
        serving.join();
    }
}

}  // namespace
}  // namespace penvara::platform
