#pragma once
// Turns a page's request text into a call on the Registry and the call's outcome into the reply text.
// Every call runs on a thread of its own, so calls overlap and a long one starves nobody, and no call
// runs before the start-up hook has finished.
#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "bridge/registry.hpp"
#include "platform/owned_threads.hpp"

namespace penvara::bridge {

// Large enough for a Base64-encoded image of several tens of megabytes.
inline constexpr std::size_t kMaxRequestBytes = 128u << 20;

using ReplyFn = std::function<void(std::string reply)>;

class Dispatcher {
public:
    explicit Dispatcher(const Registry& registry);
    // Waits for the calls that run; calls still held at the gate end without running.
    ~Dispatcher();

    // Opens the gate that held calls back; called once when the start-up hook returns.
    void OpenGate();

    // Parses {"method": NAME, "args": [...]} and answers {"result": VALUE} or {"error": TEXT} through
    // `reply`, from the call's own thread. Bad requests are answered at once and run nothing. The request
    // is taken, not copied, and freed once parsed.
    void Dispatch(std::string request, ReplyFn reply);

    static std::string ErrorReply(const std::string& text);

private:
    const Registry& registry_;
    std::promise<void> gateOpen_;
    std::once_flag gateOnce_;
    std::shared_future<void> gate_;
    std::atomic<bool> closing_{false};
    platform::OwnedThreads calls_;
};

}  // namespace penvara::bridge
