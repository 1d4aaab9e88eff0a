/*
 * Parses a request, runs the named method on its own thread and sends the outcome back as JSON
 * text. The threads wait at a shared gate until start-up has finished. The destructor uses the
 * same gate to release waiting calls, with closing_ telling them to end instead of run.
 */
#include "bridge/dispatcher.hpp"

#include <cstdlib>
#include <iostream>

#include "common/json_reader.hpp"

namespace penvara::bridge {
namespace {

// PENVARA_TRACE=1 prints every call and its duration to standard error, for diagnosis and smoke tests.
bool TraceCalls() {
    static const bool on = [] {
        const char* v = std::getenv("PENVARA_TRACE");
        return v && *v && std::string(v) != "0";
    }();
    return on;
}

// An empty error text means success, so a method that returns no value gives {"result":null}. The
// replace handler swaps invalid UTF-8, such as an odd file name, for U+FFFD; the default handler
// would throw.
std::string ReplyText(const CallReply& reply) {
    Json wire = Json::object();
    if (reply.error.empty()) wire["result"] = reply.value;
    else wire["error"] = reply.error;
    return wire.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct Call {
    std::string method;
    Json args;
};

// Takes the request text by value so that it is freed as soon as it is parsed: a request may carry an
// image of a hundred megabytes, which then lives on only as the string inside `args`.
Result<Call> ParseCall(std::string request) {
    if (request.size() > kMaxRequestBytes) return Result<Call>::Failure("request too large");
    auto doc = ReadJson<Json>(request);
    if (doc.error.text == kJsonTooDeep) return Result<Call>::Failure("request nests deeper than 512 levels");
    if (!doc.Ok() || !doc.value.is_object()) return Result<Call>::Failure("request is not a JSON object");
    auto method = doc.value.find("method");
    if (method == doc.value.end() || !method->is_string()) return Result<Call>::Failure("request names no method");
    auto args = doc.value.find("args");
    // Missing or null args count as an empty list, so methods without parameters can be called by
    // name alone.
    Json argList = args == doc.value.end() || args->is_null() ? Json::array() : std::move(*args);
    if (!argList.is_array()) return Result<Call>::Failure("request arguments are not a list");
    return Call{std::move(method->get_ref<std::string&>()), std::move(argList)};
}

}  // namespace

// gate_ takes its future from gateOpen_, so gateOpen_ must stay declared before it.
Dispatcher::Dispatcher(const Registry& registry) : registry_(registry), gate_(gateOpen_.get_future().share()) {}

// closing_ must be set before the gate opens, or a held call could wake, see false and run.
// Without opening the gate the join would wait forever.
Dispatcher::~Dispatcher() {
    closing_ = true;
    OpenGate();
    calls_.StopAndJoin();
}

void Dispatcher::OpenGate() {
    // Both the start-up hook and the destructor come here, and a second set_value on the promise
    // would throw.
    std::call_once(gateOnce_, [this] { gateOpen_.set_value(); });
}

std::string Dispatcher::ErrorReply(const std::string& text) { return ReplyText({nullptr, text}); }

void Dispatcher::Dispatch(std::string request, ReplyFn reply) {
    auto call = ParseCall(std::move(request));
    if (!call.Ok()) return reply(ErrorReply(call.error.text));
    calls_.Start([this, name = std::move(call.value.method), args = std::move(call.value.args),
                  reply = std::move(reply)]() mutable {
        gate_.wait();
        // A call dropped here sends no reply.
        if (closing_) return;
        auto started = std::chrono::steady_clock::now();
        std::string text;
        try {
            text = ReplyText(registry_.Call(name, std::move(args)));
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the process, so a failing method
            // becomes an error reply for its own call.
            text = ErrorReply(name + " failed: " + e.what());
        }
        if (TraceCalls()) {
            auto micros =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            std::cerr << "penvara: call " << name << " " << micros.count() << " us\n" << std::flush;
        }
        reply(std::move(text));
    });
}

}  // namespace penvara::bridge
