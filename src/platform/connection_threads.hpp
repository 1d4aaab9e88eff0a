#pragma once
// The task queue of the loopback HTTP servers. The library serves each connection on one task for the
// connection's whole life, idle keep-alive waits and slow request reads included, so a fixed pool of N
// threads stops answering once N connections sit idle. Here a connection gets a thread of its own,
// started on demand and kept a while for the next one, up to a cap far above what local clients open;
// only past the cap do connections wait their turn.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include <httplib.h>

namespace penvara::platform {

class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t maxThreads);

    void enqueue(std::function<void()> task) override;
    // Lets the queued and running tasks finish, then returns once every thread has ended.
    void shutdown() override;

private:
    void Work();

    const std::size_t maxThreads_;
    std::mutex mu_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> tasks_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace penvara::platform
