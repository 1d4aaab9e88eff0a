#pragma once
// Threads with an owner that stops them and waits for each to end, so no task outlives the object whose
// members it uses. A task that blocks on a descriptor or on a child polls `StopFd()` beside it (ReadLines
// and WaitExitUnlessStopped take it): stopping then never waits for another program.
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace penvara::platform {

class OwnedThreads {
public:
    OwnedThreads();
    ~OwnedThreads();
    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;

    // Runs the task on a thread of its own; threads whose task has ended are joined on the way.
    void Start(std::function<void()> task);
    // Makes `StopFd()` readable for good and joins every thread, including ones started meanwhile.
    void StopAndJoin();
    // Readable once stopping has begun; -1 when no pipe could be made (tasks then run to their end).
    int StopFd() const { return stopRead_; }

private:
    struct Entry {
        std::thread thread;
        std::atomic<bool> ended{false};
    };

    std::mutex mu_;
    std::atomic<bool> stopped_{false};
    std::list<Entry> threads_;  // a list: a running thread refers to its own entry
    int stopRead_ = -1;
    int stopWrite_ = -1;
};

}  // namespace penvara::platform
