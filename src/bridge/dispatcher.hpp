#pragma once
// Turns a page's request text into a call on the Registry and the call's outcome into the reply text.
// Every call runs on a thread of its own, so calls overlap and a long one starves nobody, and no call
// runs before the start-up hook has finished.
#include <cstddef>
#include <functional>
#include <future>
#include <string>

#include "bridge/registry.hpp"

namespace penvara::bridge {

// Large enough for a Base64-encoded image of several tens of megabytes.
inline constexpr std::size_t kMaxRequestBytes = 128u << 20;

using ReplyFn = std::function<void(std::string reply)>;

class Dispatcher {
public:
    explicit Dispatcher(const Registry& registry);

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
    std::shared_future<void> gate_;
};

}  // namespace penvara::bridge
