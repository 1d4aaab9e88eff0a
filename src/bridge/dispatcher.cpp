#include "bridge/dispatcher.hpp"

#include <cstdlib>
#include <iostream>
#include <thread>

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

std::string OutcomeReply(const CallOutcome& outcome) {
    Json reply = Json::object();
    if (outcome.error.empty()) reply["result"] = outcome.value;
    else reply["error"] = outcome.error;
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Dispatcher::Dispatcher(const Registry& registry) : registry_(registry), gate_(gateOpen_.get_future().share()) {}

void Dispatcher::OpenGate() { gateOpen_.set_value(); }

std::string Dispatcher::ErrorReply(const std::string& text) { return OutcomeReply({nullptr, text}); }

void Dispatcher::Dispatch(const std::string& request, ReplyFn reply) {
    if (request.size() > kMaxRequestBytes) return reply(ErrorReply("request too large"));
    Json doc = Json::parse(request, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return reply(ErrorReply("request is not a JSON object"));
    auto method = doc.find("method");
    if (method == doc.end() || !method->is_string()) return reply(ErrorReply("request names no method"));
    auto args = doc.find("args");
    Json argList = args == doc.end() || args->is_null() ? Json::array() : *args;
    if (!argList.is_array()) return reply(ErrorReply("request arguments are not a list"));

    std::thread([this, name = method->get<std::string>(), argList = std::move(argList), reply = std::move(reply)] {
        gate_.wait();
        auto started = std::chrono::steady_clock::now();
        std::string text;
        try {
            text = OutcomeReply(registry_.Call(name, argList));
        } catch (const std::exception& e) {
            text = ErrorReply(name + " failed: " + e.what());
        }
        if (TraceCalls()) {
            auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            std::cerr << "penvara: call " << name << " " << micros.count() << " us\n" << std::flush;
        }
        reply(std::move(text));
    }).detach();
}

}  // namespace penvara::bridge
