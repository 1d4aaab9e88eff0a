#pragma once
// A plain-HTTP server that serves each connection itself instead of leaving it to the library, so that a
// client cannot hold the service with a slow or endless request: every request, head and body, must
// arrive and be answered within a deadline; a request head is bounded in size; one address may hold
// only so many connections at once (the rest are closed at once, without a thread waiting on them); all
// addresses together may keep only so many connections waiting for a request head (past that, the one
// that has waited longest is closed); and a request that gives no length has no body, as HTTP/1.1 has it,
// whatever its method.
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include <httplib.h>

#include "platform/http_server.hpp"

namespace penvara::platform {

struct ConnectionLimits {
    std::size_t perAddress = 32;
    // From the first byte of a request to the end of its reply.
    std::chrono::milliseconds requestDeadline{10000};
    std::size_t headBytes = 64u << 10;
    // Connections, from all addresses, waiting for a request head or its first byte. Far below the
    // threads, so that slow or silent clients cannot take them all from a client that sends at once.
    std::size_t waitingHeads = 256;
    // Threads serving connections (see ConfigureLoopbackServer), for TLS as well.
    std::size_t threads = kMaxConnectionThreads;
};

class GuardedServer final : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits = {}) : limits_(limits) {}

    // A connection's place among those waiting for a request head.
    struct Waiter {
        socket_t sock = INVALID_SOCKET;
        bool listed = false;
        std::list<Waiter*>::iterator at;
    };

private:
    bool process_and_close_socket(socket_t sock) override;
    bool Admit(const std::string& address);
    void Leave(const std::string& address);
    // Lists the connection as waiting, closing the one that has waited longest when the list is full.
    void StartWaiting(Waiter& w);
    void StopWaiting(Waiter& w);

    const ConnectionLimits limits_;
    std::mutex mu_;
    std::unordered_map<std::string, std::size_t> open_;
    std::list<Waiter*> waiting_;  // the longest waiting first
};

}  // namespace penvara::platform
