#pragma once
// A plain-HTTP server that serves each connection itself instead of leaving it to the library, so that a
// client cannot hold the service with a slow or endless request: every request, head and body, must
// arrive and be answered within a deadline; a request head is bounded in size; and one address may hold
// only so many connections at once (the rest are closed at once, without a thread waiting on them).
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include <httplib.h>

namespace penvara::platform {

struct ConnectionLimits {
    std::size_t perAddress = 32;
    // From the first byte of a request to the end of its reply.
    std::chrono::milliseconds requestDeadline{10000};
    std::size_t headBytes = 64u << 10;
};

class GuardedServer final : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits = {}) : limits_(limits) {}

private:
    bool process_and_close_socket(socket_t sock) override;
    bool Admit(const std::string& address);
    void Leave(const std::string& address);

    const ConnectionLimits limits_;
    std::mutex mu_;
    std::unordered_map<std::string, std::size_t> open_;
};

}  // namespace penvara::platform
