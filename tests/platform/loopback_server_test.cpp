#include "platform/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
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

}  // namespace
}  // namespace penvara::platform
