/*
 * Probes TCP ports on this machine and looks up process ids, keeping no state between calls. The
 * readiness check makes a plain connection first and only then sends an HTTP request, whose JSON
 * reply must carry the expected welcome. The port search skips ports that already have a listener,
 * then tries a candidate by opening a listener on it and closing it again. The port it returns was
 * free at that moment but is not reserved.
 */
#include "python/server_probes.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/http_client.hpp"
#include "platform/process.hpp"
#include "platform/socket_owner.hpp"

namespace penvara {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kMaxWelcomeBytes = 64 << 10;

bool ConnectWithin(const sockaddr* addr, socklen_t len, int family, std::chrono::milliseconds limit) {
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = connect(fd, addr, len) == 0;
    // The socket is non-blocking, so an unfinished connect returns at once with EINPROGRESS and
    // poll keeps the time limit.
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t errLen = sizeof err;
        // Writable only means the attempt has ended, and a refused connection wakes poll too;
        // SO_ERROR is 0 only on success. A poll result of 0 is the timeout.
        connected = poll(&p, 1, static_cast<int>(limit.count())) == 1 &&
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
    }
    close(fd);
    return connected;
}

// "localhost": the IPv4 loopback first, then the IPv6 one.
bool ConnectLocalhost(std::int64_t port, std::chrono::milliseconds limit) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each address gets the full limit, so with 500 ms the two attempts can take about a second.
    if (ConnectWithin(reinterpret_cast<sockaddr*>(&v4), sizeof v4, AF_INET, limit)) return true;
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    v6.sin6_addr = in6addr_loopback;
    return ConnectWithin(reinterpret_cast<sockaddr*>(&v6), sizeof v6, AF_INET6, limit);
}

bool CanListenOnAll(std::int64_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    // Lets the bind succeed while old connections on the port linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool IsPortListening(std::int64_t port) { return port > 0 && port < 65536 && ConnectLocalhost(port, 500ms); }

bool IsP2TReady(std::int64_t port) {
    if (!IsPortListening(port)) return false;
    // A reply outside 200-299 fails the request.
    auto reply = platform::HttpGet("http://127.0.0.1:" + std::to_string(port),
                                   {.maxBytes = kMaxWelcomeBytes, .total = 800ms, .loopbackOnly = true});
    if (!reply.Ok()) return false;
    // The false turns parse exceptions off: malformed text gives a discarded value, which is not
    // an object.
    auto doc = nlohmann::json::parse(reply.value, nullptr, false);
    if (!doc.is_object()) return false;
    auto message = doc.find("message");
    return message != doc.end() && message->is_string() && *message == "Welcome to Pix2Text Server!";
}

Result<std::int64_t> FindAvailablePort(std::int64_t start) {
    for (std::int64_t port = start > 0 ? start : 1; port < 65535; ++port) {
        if (platform::PortHasListener(static_cast<int>(port))) continue;  // found without knocking
        if (CanListenOnAll(port)) return port;
    }
    return Result<std::int64_t>::Failure("no port available");
}

bool IsProcessAlive(std::int64_t pid) { return pid > 0 && platform::ProcessExists(static_cast<pid_t>(pid)); }

}  // namespace penvara
