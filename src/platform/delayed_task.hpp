#pragma once
// Runs a task once on a thread of its own after a delay, unless cancelled before the delay is over.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace penvara::platform {

class DelayedTask {
public:
    DelayedTask() = default;
    DelayedTask(const DelayedTask&) = delete;
    DelayedTask& operator=(const DelayedTask&) = delete;
    ~DelayedTask() { Cancel(); }

    void Start(std::chrono::milliseconds delay, std::function<void()> task) {
        auto state = state_;
        std::thread([state, delay, task = std::move(task)] {
            {
                std::unique_lock lock(state->mu);
                if (state->cv.wait_for(lock, delay, [&] { return state->cancelled; })) return;
            }
            task();
        }).detach();
    }

    // A task still waiting never runs; one already running goes on (it may be waiting for the user).
    void Cancel() {
        {
            std::lock_guard lock(state_->mu);
            state_->cancelled = true;
        }
        state_->cv.notify_all();
    }

private:
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        bool cancelled = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace penvara::platform
