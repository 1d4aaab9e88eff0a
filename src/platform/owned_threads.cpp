/*
 * Runs each task on its own thread, kept in a mutex-guarded list until a later Start or
 * StopAndJoin joins it. Stopping is cooperative: the pipe becomes readable, and tasks that watch
 * it end early.
 */
#include "platform/owned_threads.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace penvara::platform {

OwnedThreads::OwnedThreads() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
        stopRead_ = fds[0];
        stopWrite_ = fds[1];
    }
}

OwnedThreads::~OwnedThreads() {
    StopAndJoin();
    if (stopRead_ >= 0) close(stopRead_);
    if (stopWrite_ >= 0) close(stopWrite_);
}

void OwnedThreads::Start(std::function<void()> task) {
    std::lock_guard lock(mu_);
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        it->thread.join();
        it = threads_.erase(it);
    }
    auto& entry = threads_.emplace_back();
    try {
        entry.thread = std::thread([task = std::move(task), &ended = entry.ended] {
            task();
            ended = true;
        });
    } catch (...) {
        // An entry without a thread must not stay listed, since joining it would throw.
        threads_.pop_back();
        throw;
    }
}

void OwnedThreads::StopAndJoin() {
    // A byte that is never read keeps the pipe readable for every task, present and future.
    if (stopWrite_ >= 0 && !stopped_.exchange(true)) {
        const char byte = 1;
        (void)!write(stopWrite_, &byte, 1);
    }
    for (;;) {
        std::list<Entry> running;
        {
            std::lock_guard lock(mu_);
            if (threads_.empty()) return;
            // Joining happens outside the lock, so a task still running can call Start; the loop
            // then collects the threads added meanwhile.
            running.splice(running.begin(), threads_);
        }
        for (auto& entry : running) entry.thread.join();
    }
}

}  // namespace penvara::platform
