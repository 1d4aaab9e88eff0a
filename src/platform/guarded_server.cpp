#include "platform/guarded_server.hpp"

#include <malloc.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace penvara::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A connection that brought more than this leaves its freed buffers with the allocator, which keeps them
// for the thread that used them; they go back to the system when the connection ends.
constexpr std::size_t kTrimAfterBytes = 1u << 20;

std::string NumericHost(const sockaddr_storage& addr, socklen_t length, int& port) {
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    port = std::atoi(service);
    return host;
}

// The connection's socket, read through a small buffer (the library reads a request head a byte at a
// time). Every wait ends at the request's deadline, and the bytes of a head are counted up to the empty
// line that ends it, where `headDone` is told.
class GuardedStream final : public httplib::Stream {
public:
    GuardedStream(socket_t sock, milliseconds readWait, milliseconds writeWait, std::size_t headBytes,
                  std::function<void()> headDone)
        : sock_(sock),
          readWait_(readWait),
          writeWait_(writeWait),
          headBytes_(headBytes),
          headDone_(std::move(headDone)) {}

    // Waits up to `idle` for the first byte of the next request.
    bool AwaitRequest(milliseconds idle) {
        if (pos_ < len_) return true;
        pollfd p{sock_, POLLIN, 0};
        return poll(&p, 1, static_cast<int>(idle.count())) > 0;
    }

    // True once a request passed its deadline or its head bound: the connection is not to be used again.
    bool Spent() const { return spent_; }

    void StartRequest(Clock::time_point deadline) {
        deadline_ = deadline;
        headRead_ = 0;
        inHead_ = true;
        lineEmpty_ = false;
        bodyless_ = false;
    }

    // The request read so far has no body: reads end at its head, and what follows is the next request.
    void EndBodyAtHead() { bodyless_ = true; }

    // Bytes received on the connection so far.
    std::size_t Received() const { return received_; }

    bool is_readable() const override { return pos_ < len_ || Wait(POLLIN, readWait_); }
    bool is_writable() const override { return Wait(POLLOUT, writeWait_); }

    ssize_t read(char* ptr, size_t size) override {
        if (spent_) return -1;
        if (bodyless_ && !inHead_) return 0;
        if (pos_ == len_) {
            if (!Wait(POLLIN, readWait_)) return -1;
            const ssize_t n = recv(sock_, buffer_, sizeof buffer_, 0);
            if (n <= 0) return n;
            pos_ = 0;
            len_ = static_cast<size_t>(n);
            received_ += len_;
        }
        const size_t n = std::min(size, len_ - pos_);
        if (inHead_ && !CountHead(n)) return -1;
        std::memcpy(ptr, buffer_ + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!Wait(POLLOUT, writeWait_)) return -1;
        return send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) ip = NumericHost(addr, length, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) ip = NumericHost(addr, length, port);
    }

    socket_t socket() const override { return sock_; }

private:
    // Waits for the socket up to `wait`, and never past the request's deadline.
    bool Wait(short events, milliseconds wait) const {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
        const auto limit = std::min(wait, left);
        if (left.count() <= 0) spent_ = true;
        if (limit.count() <= 0) return false;
        pollfd p{sock_, events, 0};
        return poll(&p, 1, static_cast<int>(limit.count())) > 0;
    }

    // Counts the next `n` bytes of the buffer as head bytes; false once the head passes its bound.
    bool CountHead(size_t n) {
        for (size_t i = pos_; i < pos_ + n && inHead_; ++i) {
            if (++headRead_ > headBytes_) {
                spent_ = true;
                return false;
            }
            const char c = buffer_[i];
            if (c == '\n') {
                inHead_ = !lineEmpty_;
                lineEmpty_ = true;
            } else if (c != '\r') {
                lineEmpty_ = false;
            }
        }
        if (!inHead_) headDone_();
        return true;
    }

    const socket_t sock_;
    const milliseconds readWait_;
    const milliseconds writeWait_;
    const std::size_t headBytes_;
    const std::function<void()> headDone_;
    Clock::time_point deadline_ = Clock::time_point::max();
    char buffer_[4096];
    size_t pos_ = 0;
    size_t len_ = 0;
    std::size_t received_ = 0;
    std::size_t headRead_ = 0;
    bool inHead_ = true;
    bool lineEmpty_ = false;
    bool bodyless_ = false;
    mutable bool spent_ = false;
};

milliseconds Millis(time_t sec, time_t usec) { return milliseconds(sec * 1000 + usec / 1000); }

}  // namespace

bool GuardedServer::process_and_close_socket(socket_t sock) {
    Waiter waiter;
    waiter.sock = sock;
    GuardedStream stream(sock, Millis(read_timeout_sec_, read_timeout_usec_),
                         Millis(write_timeout_sec_, write_timeout_usec_), limits_.headBytes,
                         [this, &waiter] { StopWaiting(waiter); });
    std::string address;
    int port = 0;
    stream.get_remote_ip_and_port(address, port);
    bool served = false;
    if (Admit(address)) {
        bool closed = false;
        // The library would read a body that has no length until the connection closes.
        auto setup = [&stream](httplib::Request& req) {
            if (ReadsBodyToTheEnd(req)) stream.EndBodyAtHead();
        };
        for (size_t left = keep_alive_max_count_; left > 0 && !closed && svr_sock_ != INVALID_SOCKET; --left) {
            StartWaiting(waiter);
            if (!stream.AwaitRequest(Millis(keep_alive_timeout_sec_, 0))) break;
            stream.StartRequest(Clock::now() + limits_.requestDeadline);
            served = process_request(stream, left == 1, closed, setup);
            if (!served || stream.Spent()) break;
        }
        StopWaiting(waiter);
        Leave(address);
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    if (stream.Received() > kTrimAfterBytes) malloc_trim(0);
    return served;
}

bool GuardedServer::Admit(const std::string& address) {
    std::lock_guard lock(mu_);
    std::size_t& open = open_[address];
    if (open >= limits_.perAddress) return false;
    ++open;
    return true;
}

void GuardedServer::Leave(const std::string& address) {
    std::lock_guard lock(mu_);
    if (--open_[address] == 0) open_.erase(address);
}

void GuardedServer::StartWaiting(Waiter& w) {
    std::lock_guard lock(mu_);
    if (w.listed) return;
    if (waiting_.size() >= std::max<std::size_t>(limits_.waitingHeads, 1)) {
        // Its thread wakes to a closed connection and ends it; the socket stays open until then.
        Waiter* oldest = waiting_.front();
        waiting_.pop_front();
        oldest->listed = false;
        shutdown(oldest->sock, SHUT_RDWR);
    }
    w.at = waiting_.insert(waiting_.end(), &w);
    w.listed = true;
}

void GuardedServer::StopWaiting(Waiter& w) {
    std::lock_guard lock(mu_);
    if (!w.listed) return;
    waiting_.erase(w.at);
    w.listed = false;
}

}  // namespace penvara::platform
