/*
 * Serves HTTP from one thread over non-blocking sockets. Bind must succeed before Serve, whose
 * epoll loop accepts clients and passes each ready connection to Progress; that flushes the
 * pending reply, parses the next request, asks the handler and queues the answer, until the socket
 * would block. Connections sit in a vector indexed by socket number and own their descriptors, so
 * emptying a slot closes them. Reads and writes push a connection's deadline forward, and a sweep
 * about once a second drops those that are past it. Stop wakes the loop through an eventfd.
 */
#include "platform/file_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>

#include "platform/files.hpp"

namespace penvara::platform {
namespace {

constexpr int kListenBacklog = 1024;
// Compared with the buffer only while it holds no complete head. A buffer of exactly 16384 bytes
// still passes, so one more read can take it to 32768 before the 431 reply.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kReadBlock = 16 * 1024;
constexpr int kEventsPerWait = 256;
// Both the longest epoll_wait and the gap between sweeps, so time-outs are noticed even when no
// socket stirs.
constexpr int kSweepMilliseconds = 1000;

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Internal Server Error";
    }
}

void AppendNumber(std::string& out, std::uint64_t number) {
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

FileReply TextReply(int status, const char* text) {
    FileReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.text = text;
    return reply;
}

}  // namespace

struct FileHttpServer::Connection {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection() {
        if (file >= 0) close(file);
        // Closing the socket also takes it out of the epoll set, so no separate EPOLL_CTL_DEL is
        // needed.
        close(fd);
    }

    const int fd;
    std::string in;        // received and not yet answered
    bool drained = false;  // the last read emptied the socket: more comes with the next event
    std::string out;       // the reply's head, and its body when that is text
    std::size_t outSent = 0;
    int file = -1;  // the file whose bytes follow the head
    // The bytes still to send are fileAt up to, but not including, fileEnd; sendfile moves fileAt
    // forward itself.
    off_t fileAt = 0;
    off_t fileEnd = 0;
    bool closeAfter = false;
    std::size_t served = 0;
    std::chrono::steady_clock::time_point deadline;
};

FileHttpServer::FileHttpServer(FileServerSettings settings, FileHandler handler)
    : settings_(std::move(settings)), handler_(std::move(handler)) {}

FileHttpServer::~FileHttpServer() {
    connections_.clear();
    for (int fd : {listener_, epoll_, wake_})
        if (fd >= 0) close(fd);
}

Result<int> FileHttpServer::Bind(const std::string& address, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        // inet_pton leaves errno alone when the text is not a dotted IPv4 address ("localhost",
        // say), so it is set here for the caller to find.
        errno = EINVAL;
        return Result<int>::Failure(SystemErrorText(errno));
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    socklen_t length = sizeof addr;
    // getsockname overwrites addr with the port really bound, which is how port 0 turns into the
    // system's choice. On failure the descriptors stay in their members for the destructor to
    // close.
    if (listener_ < 0 || setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, kListenBacklog) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return Result<int>::Failure(SystemErrorText(errno));
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wake_ < 0) return Result<int>::Failure(SystemErrorText(errno));
    for (int fd : {listener_, wake_}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) return Result<int>::Failure(SystemErrorText(errno));
    }
    return static_cast<int>(ntohs(addr.sin_port));
}

void FileHttpServer::Stop() {
    // An eventfd takes a write of exactly 8 bytes. The count is not read back, so it stays
    // readable: a Stop that comes before Serve still ends it at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
}

Error FileHttpServer::Serve() {
    // sendfile cannot be told to spare the process SIGPIPE when a client leaves mid-file: the signal is
    // kept blocked in this thread, where it stays pending, harmless, and the write fails with EPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    epoll_event events[kEventsPerWait];
    auto nextSweep = std::chrono::steady_clock::now();
    for (;;) {
        const int ready = epoll_wait(epoll_, events, kEventsPerWait, kSweepMilliseconds);
        // After EINTR ready is -1: the event loop below is skipped and the sweep still gets its
        // turn.
        if (ready < 0 && errno != EINTR) return SystemErrorText(errno);
        now_ = std::chrono::steady_clock::now();
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wake_) return {};
            if (fd == listener_) {
                Accept();
                continue;
            }
            // Accept grows the vector to cover a socket before the next epoll_wait can report it,
            // so the index is in range.
            Connection* c = connections_[static_cast<std::size_t>(fd)].get();
            if (!c) continue;
            if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                Drop(fd);
                continue;
            }
            // Connections are edge-triggered, so arriving data is announced once and the flag must
            // be cleared here for Progress to read again. A wake for writing alone leaves it set
            // and spares a recv that would find nothing.
            if (events[i].events & EPOLLIN) c->drained = false;
            Progress(*c);
        }
        // Swept after the events, so a connection that has just moved data is judged by its new
        // deadline.
        if (now_ >= nextSweep) {
            ExpireQuiet();
            nextSweep = now_ + std::chrono::milliseconds(kSweepMilliseconds);
        }
    }
}

void FileHttpServer::Accept() {
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // The listener is level-triggered: left in the set, it would report the same untaken
            // connection on each epoll_wait and spin the loop.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: stop waking for connections that cannot be taken until the next sweep.
                epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
                acceptPaused_ = true;
            }
            return;
        }
        int yes = 1;
        // Without this a small reply could be held back until the client acknowledges earlier
        // data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        epoll_event event{};
        // Both directions are registered once, so switching between reading and writing costs no
        // epoll_ctl. In return Progress must go on until the socket would block, or the connection
        // would wait for an event that does not come.
        event.events = EPOLLIN | EPOLLOUT | EPOLLET;
        event.data.fd = fd;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            // No Connection owns the socket yet, so it must be closed by hand.
            close(fd);
            continue;
        }
        const auto slot = static_cast<std::size_t>(fd);
        if (slot >= connections_.size()) connections_.resize(slot + 1);
        connections_[slot] = std::make_unique<Connection>(fd);
        connections_[slot]->deadline = now_ + settings_.readTimeout;
    }
}

// Sends what is pending, then answers every request already received, then reads, until the socket
// would block either way.
void FileHttpServer::Progress(Connection& c) {
    const int fd = c.fd;
    for (;;) {
        // Flushing comes first so that a request is not answered before the previous reply is out.
        // Replies keep their order, a connection holds one file at a time, and a client that stops
        // taking data is not read from either.
        switch (Flush(c)) {
            case Sent::Blocked:
                return;
            case Sent::Failed:
                // Drop destroys c, so nothing of it may be used afterwards.
                return Drop(fd);
            case Sent::All:
                break;
        }
        if (c.closeAfter) return Drop(fd);
        RequestHead head;
        std::size_t consumed = 0;
        const HeadStatus status = ParseRequestHead(c.in, head, consumed);
        if (status == HeadStatus::Complete) {
            // What follows the head stays for the next round. If one read brings 300 bytes and the
            // first head takes 180, the other 120 are parsed once the first reply has gone out.
            c.in.erase(0, consumed);
            StartReply(c, head);
            continue;
        }
        if (status == HeadStatus::Malformed || c.in.size() > kMaxHeadBytes) {
            // Where the next request would begin is unknown, so Queue is made to close the
            // connection after this reply.
            head.keepAlive = false;
            Queue(c,
                  status == HeadStatus::Malformed ? TextReply(400, "bad request\n")
                                                  : TextReply(431, "request header fields too large\n"),
                  head);
            continue;
        }
        if (c.drained) return;
        char block[kReadBlock];
        const ssize_t n = recv(fd, block, sizeof block, 0);
        if (n > 0) {
            c.in.append(block, static_cast<std::size_t>(n));
            // A read shorter than the block emptied the socket: 500 bytes of a possible 16384 set
            // the flag, while a full block leads to another recv.
            c.drained = static_cast<std::size_t>(n) < sizeof block;
            c.deadline = now_ + settings_.readTimeout;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            c.drained = true;
            return;
        } else if (n == 0 || errno != EINTR) {
            // The client has ended its stream or the socket failed; replies queued earlier have
            // already been flushed.
            return Drop(fd);
        }
    }
}

FileHttpServer::Sent FileHttpServer::Flush(Connection& c) {
    while (c.outSent < c.out.size()) {
        const int more = c.file >= 0 ? MSG_MORE : 0;  // the head waits for the file's first bytes
        const ssize_t n = send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL | more);
        if (n > 0) {
            c.outSent += static_cast<std::size_t>(n);
            c.deadline = now_ + settings_.writeTimeout;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Sent::Blocked;
        } else if (n == 0 || errno != EINTR) {
            return Sent::Failed;
        }
    }
    // Reached once the whole head is out. If sendfile blocks, the next call finds out empty, skips
    // the loop above and carries on from fileAt.
    c.out.clear();
    c.outSent = 0;
    while (c.file >= 0 && c.fileAt < c.fileEnd) {
        const ssize_t n = sendfile(c.fd, c.file, &c.fileAt, static_cast<std::size_t>(c.fileEnd - c.fileAt));
        if (n > 0) {
            c.deadline = now_ + settings_.writeTimeout;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Sent::Blocked;
        } else if (n == 0 || errno != EINTR) {
            return Sent::Failed;  // the client left, or the file shrank below the length announced
        }
    }
    if (c.file >= 0) {
        close(c.file);
        c.file = -1;
        // The reply was timed by the slower write limit; from here the client has the read limit
        // to send its next request.
        c.deadline = now_ + settings_.readTimeout;
    }
    return Sent::All;
}

void FileHttpServer::StartReply(Connection& c, const RequestHead& head) {
    // Counted before Queue compares it with the limit, so with a limit of 1000 the 1000th reply is
    // the one that announces the close.
    ++c.served;
    FileReply reply;
    try {
        reply = handler_(head);
    } catch (const std::exception&) {
        reply = TextReply(500, "internal server error\n");
    }
    Queue(c, std::move(reply), head);
}

void FileHttpServer::Queue(Connection& c, FileReply reply, const RequestHead& head) {
    // Request bodies are not read, and their bytes would be parsed as the next request, so a
    // request with a body ends the connection.
    c.closeAfter = !head.keepAlive || head.hasBody || c.served >= settings_.maxRequestsPerConnection;
    const bool isFile = reply.file >= 0;
    ByteRange part{0, isFile ? reply.fileSize : reply.text.size()};
    std::string rangeFields;
    // Ranges apply to a plain 200 alone: a file sent with another status, such as a 404 page, goes
    // out whole.
    if (isFile && reply.status == 200) {
        rangeFields = "Accept-Ranges: bytes\r\n";
        switch (ResolveRange(head.range, reply.fileSize, part)) {
            case RangeStatus::Whole:
                break;
            case RangeStatus::Part:
                reply.status = 206;
                rangeFields += "Content-Range: bytes ";
                AppendNumber(rangeFields, part.first);
                rangeFields += '-';
                // The last position is inclusive: 50 bytes from 100 in a file of 1000 give "bytes
                // 100-149/1000".
                AppendNumber(rangeFields, part.first + part.length - 1);
                rangeFields += '/';
                AppendNumber(rangeFields, reply.fileSize);
                rangeFields += "\r\n";
                break;
            case RangeStatus::Unsatisfiable:
                // Must come before reply is overwritten below, which would lose the descriptor.
                close(reply.file);
                rangeFields = "Content-Range: bytes */";
                AppendNumber(rangeFields, reply.fileSize);
                rangeFields += "\r\n";
                // The handler's fields were for the file, not for an error.
                reply = TextReply(416, "range not satisfiable\n");
                part = ByteRange{0, reply.text.size()};
                break;
        }
    }
    std::string& out = c.out;
    out += "HTTP/1.1 ";
    AppendNumber(out, static_cast<std::uint64_t>(reply.status));
    out += ' ';
    out += ReasonPhrase(reply.status);
    out += "\r\n";
    out += settings_.commonFields;
    out += reply.fields;
    out += "Content-Type: ";
    out += reply.contentType;
    out += "\r\nContent-Length: ";
    // A HEAD request gets the length that GET would have, though no body follows.
    AppendNumber(out, part.length);
    out += "\r\n";
    out += rangeFields;
    if (c.closeAfter) out += "Connection: close\r\n";
    out += "\r\n";
    const bool withBody = head.method != "HEAD";
    // The descriptor passes to the connection, which closes it after the last byte or when
    // dropped. For HEAD or an empty file nothing will be sent, so it is closed right here.
    if (reply.file >= 0 && withBody && part.length > 0) {
        c.file = reply.file;
        c.fileAt = static_cast<off_t>(part.first);
        c.fileEnd = static_cast<off_t>(part.first + part.length);
    } else if (reply.file >= 0) {
        close(reply.file);
    } else if (withBody) {
        out += reply.text;
    }
}

// The slot stays, empty, for the next socket that is given this number.
void FileHttpServer::Drop(int fd) { connections_[static_cast<std::size_t>(fd)].reset(); }

void FileHttpServer::ExpireQuiet() {
    for (auto& c : connections_)
        if (c && now_ >= c->deadline) c.reset();
    if (acceptPaused_) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listener_;
        // If adding the listener fails, the flag stays set and the next sweep tries again. Clients
        // that queued up meanwhile are reported by the next epoll_wait.
        acceptPaused_ = epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event) != 0;
    }
}

}  // namespace penvara::platform
