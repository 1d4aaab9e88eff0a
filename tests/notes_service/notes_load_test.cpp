// The service against clients that send more, or slower, than a request needs: raw connections on
// loopback, some from a second loopback address so that the per-address cap can be told apart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "notes_fixture.hpp"

namespace penvara::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class RawConnection {
public:
    RawConnection(int port, const char* from) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
            throw std::runtime_error("cannot connect from " + std::string(from));
    }
    ~RawConnection() { close(fd_); }

    // True once the other side has closed the connection, without waiting.
    bool Closed() {
        pollfd p{fd_, POLLIN, 0};
        char c;
        return poll(&p, 1, 0) > 0 && recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    // False once the other side has gone.
    bool Send(const std::string& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Waits up to `wait` for the first bytes of a reply.
    bool Answered(milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        char buf[4096];
        return poll(&p, 1, static_cast<int>(wait.count())) > 0 && recv(fd_, buf, sizeof buf, 0) > 0;
    }

    // What arrives before the connection closes or `wait` passes; `closed` tells which.
    std::string Read(milliseconds wait, bool& closed) {
        std::string got;
        closed = false;
        const auto until = Clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return got;
            char buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed = true;
                return got;
            }
            got.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int fd_ = -1;
};

int PortOf(const NotesServiceFixture& service) {
    return std::stoi(service.Base().substr(service.Base().rfind(':') + 1));
}

// A request head alone is answered with a refusal and a closed connection, without the service
// waiting for a body it would not use.
TEST(NotesLoad, BodiesAreRefusedUnreadWhereTheRouteTakesNone) {
    NotesServiceFixture service;
    const std::vector<std::string> heads = {
        "GET /cfapi/notes HTTP/1.1\r\nHost: s\r\nContent-Length: 16777216\r\n\r\n",
        "GET /cfapi/captcha HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\n\r\n",
        "DELETE /cfapi/notes/1 HTTP/1.1\r\nHost: s\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n",
        "GET /cfapi/nothing HTTP/1.1\r\nHost: s\r\nContent-Length: 1000000\r\n\r\n",
        "PUT /cfapi/notes/1/title HTTP/1.1\r\nHost: s\r\nContent-Type: application/json\r\nContent-Length: "
        "1000000\r\n\r\n",
    };
    for (const std::string& head : heads) {
        RawConnection c(PortOf(service), "127.0.0.1");
        ASSERT_TRUE(c.Send(head));
        bool closed = false;
        const std::string reply = c.Read(milliseconds(2000), closed);
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 413 ")) << head << reply;
        EXPECT_TRUE(closed) << head;
    }
}

// A request that gives no length has no body, though the library would read one until the connection
// ends: it is answered at once, while the client goes on sending.
TEST(NotesLoad, RequestsWithoutALengthAreAnsweredWithoutReadingOn) {
    NotesServiceFixture service;
    const char* json = "Content-Type: application/json\r\n";
    struct Case {
        std::string head;
        const char* reply;
    };
    const Case cases[] = {
        {"POST /cfapi/nothing HTTP/1.1\r\nHost: s\r\n" + std::string(json), "HTTP/1.1 404 "},
        {"PRI /cfapi/notes HTTP/1.1\r\nHost: s\r\n" + std::string(json), "HTTP/1.1 404 "},
        {"PUT /cfapi/notes/1/title HTTP/1.1\r\nHost: s\r\n" + std::string(json), "HTTP/1.1 411 "},
        {"POST /cfapi/login HTTP/1.1\r\nHost: s\r\n" + std::string(json), "HTTP/1.1 411 "},
    };
    const std::string filler(1 << 16, 'x');
    for (const Case& c : cases) {
        RawConnection raw(PortOf(service), "127.0.0.1");
        ASSERT_TRUE(raw.Send(c.head + "\r\n"));
        for (int i = 0; i < 8 && raw.Send(filler); ++i) {
        }
        bool closed = false;
        const std::string reply = raw.Read(milliseconds(2000), closed);
        EXPECT_TRUE(reply.starts_with(c.reply)) << c.head << reply.substr(0, 100);
        EXPECT_TRUE(closed) << c.head;
    }
}

// Clients that never finish a request head, from more addresses than the per-address cap can tell
// apart and more of them than there are threads, keep only their share of connections: past it the
// one that has waited longest is closed, and a normal request is still answered at once.
TEST(NotesLoad, SlowHeadsFromManyAddressesLeaveTheServiceAnswering) {
    notes::ServerOptions options;
    options.limits.perAddress = 4;
    options.limits.threads = 16;
    options.limits.waitingHeads = 8;
    NotesServiceFixture service(options);
    const int port = PortOf(service);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int a = 2; a < 8; ++a) {
        for (int i = 0; i < 4; ++i) {
            slow.push_back(std::make_unique<RawConnection>(port, ("127.0.0." + std::to_string(a)).c_str()));
            ASSERT_TRUE(slow.back()->Send("GET /cfapi/captcha HTTP/1.1\r\nHost: s\r\n"));
        }
    }
    auto open = [&] { return std::count_if(slow.begin(), slow.end(), [](const auto& c) { return !c->Closed(); }); };
    const auto until = Clock::now() + milliseconds(5000);
    while (open() > 8 && Clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(open(), 8);

    const auto asked = Clock::now();
    auto res = service.Client().Get("/captcha");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_LT(Clock::now() - asked, milliseconds(1000));
    EXPECT_EQ(open(), 7) << "the normal request's place was made by closing one slow connection";
}

TEST(NotesLoad, SlowOrCrowdingClientsDoNotSilenceTheService) {
    notes::ServerOptions options;
    options.limits = {4, milliseconds(1000), 64u << 10};
    NotesServiceFixture service(options);
    const int port = PortOf(service);
    std::vector<std::unique_ptr<RawConnection>> slow;
    // Each is answered once, so it is known to hold its place, then starts a request it never ends.
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port, "127.0.0.2"));
        ASSERT_TRUE(slow.back()->Send("GET /cfapi/nothing HTTP/1.1\r\nHost: s\r\n\r\n"));
        ASSERT_TRUE(slow.back()->Answered(milliseconds(5000)));
    }
    for (auto& c : slow) ASSERT_TRUE(c->Send("GET /cfapi/captcha HTTP/1.1\r\nHost: s\r\n"));
    // One more from the same address is turned away at once; another address is served as usual.
    RawConnection extra(port, "127.0.0.2");
    bool closed = false;
    EXPECT_EQ(extra.Read(milliseconds(3000), closed), "");
    EXPECT_TRUE(closed);
    const auto asked = Clock::now();
    auto res = service.Client().Get("/captcha");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_LT(Clock::now() - asked, milliseconds(2000));

    // A head that trickles in, never quiet for long, still ends at the request's deadline.
    const auto start = Clock::now();
    closed = false;
    while (!closed && Clock::now() - start < milliseconds(4000)) {
        slow[0]->Send("x");
        slow[0]->Read(milliseconds(100), closed);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

TEST(NotesLoad, RequestHeadsAreBounded) {
    NotesServiceFixture service;
    auto head = [](size_t fillerLines) {
        std::string h = "GET /cfapi/captcha HTTP/1.1\r\nHost: s\r\n";
        for (size_t i = 0; i < fillerLines; ++i) h += "X-Filler: " + std::string(1000, 'a') + "\r\n";
        return h + "\r\n";
    };
    RawConnection modest(PortOf(service), "127.0.0.1");
    ASSERT_TRUE(modest.Send(head(8)));
    bool closed = false;
    EXPECT_TRUE(modest.Read(milliseconds(2000), closed).starts_with("HTTP/1.1 200 "));

    RawConnection huge(PortOf(service), "127.0.0.1");
    huge.Send(head(200));  // may fail part way: the service closes once the bound is passed
    const std::string reply = huge.Read(milliseconds(2000), closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << reply.substr(0, 100);
    EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << "the rest was read as further requests";
}

}  // namespace
}  // namespace penvara::testing
