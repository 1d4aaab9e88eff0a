#include "platform/connection_threads.hpp"

#include <chrono>
#include <system_error>
#include <thread>

namespace penvara::platform {
namespace {

// How long a thread with nothing to do waits for another connection before it ends.
constexpr auto kIdleLinger = std::chrono::seconds(10);

}  // namespace

ConnectionThreads::ConnectionThreads(std::size_t maxThreads) : maxThreads_(maxThreads) {}

void ConnectionThreads::enqueue(std::function<void()> task) {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
    if (idle_ < tasks_.size() && threads_ < maxThreads_) {
        try {
            std::thread([this] { Work(); }).detach();
            ++threads_;
        } catch (const std::system_error&) {
            // No thread to be had: the task waits for one of the running threads.
        }
    }
    wake_.notify_one();
}

void ConnectionThreads::shutdown() {
    std::unique_lock lock(mu_);
    stopping_ = true;
    wake_.notify_all();
    ended_.wait(lock, [this] { return threads_ == 0; });
}

void ConnectionThreads::Work() {
    std::unique_lock lock(mu_);
    for (;;) {
        ++idle_;
        wake_.wait_for(lock, kIdleLinger, [this] { return stopping_ || !tasks_.empty(); });
        --idle_;
        if (tasks_.empty()) break;  // stopping, or idle for long enough
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
    --threads_;
    ended_.notify_all();
}

}  // namespace penvara::platform
