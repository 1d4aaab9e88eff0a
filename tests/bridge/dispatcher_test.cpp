/*
 * Sends raw request text through a Dispatcher and reads each reply from a future. Well-formed
 * calls are held until OpenGate and may then overlap, while malformed requests are answered even
 * with the gate closed. The probe counts its runs, which lets a test prove that nothing was
 * called. Each dispatcher is a local of its test, so it is gone before the fixture's registry and
 * probe.
 */
#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>

namespace penvara::bridge {
namespace {

using namespace std::chrono_literals;

// Two calls of this method can only both return if they run at the same time.
struct Rendezvous {
    // The latch works once, for exactly two calls; a third would take it below zero, which a latch
    // does not allow.
    std::latch meet{2};
    std::atomic<int> runs{0};
    std::string Meet() {
        ++runs;
        meet.arrive_and_wait();
        return "met";
    }
};

std::future<std::string> Send(Dispatcher& d, const std::string& request) {
    // Once Send returns, only the callback owns the promise. Dropping the callback unanswered
    // therefore breaks the promise, and a second reply would make set_value throw.
    auto done = std::make_shared<std::promise<std::string>>();
    auto future = done->get_future();
    d.Dispatch(request, [done](std::string reply) { done->set_value(std::move(reply)); });
    return future;
}

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { registry.Bind("probe.Rendezvous.Meet", probe, &Rendezvous::Meet, {}); }
    Rendezvous probe;
    Registry registry;
};

TEST_F(DispatcherTest, CallsWaitForTheGateAndThenOverlap) {
    Dispatcher dispatcher(registry);
    auto a = Send(dispatcher, R"({"method":"probe.Rendezvous.Meet","args":[]})");
    // Leaving out "args" counts as an empty list.
    auto b = Send(dispatcher, R"({"method":"probe.Rendezvous.Meet"})");
    EXPECT_EQ(a.wait_for(100ms), std::future_status::timeout);  // held until start-up has finished
    EXPECT_EQ(probe.runs, 0);
    dispatcher.OpenGate();
    // If calls ran one after another, the first would stay stuck at the latch and this wait would
    // run out.
    ASSERT_EQ(a.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(b.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(a.get(), R"({"result":"met"})");
    EXPECT_EQ(b.get(), R"({"result":"met"})");
}

TEST_F(DispatcherTest, CallsHeldAtTheGateWhenTheDispatcherGoesRunNothing) {
    std::future<std::string> held;
    {
        // The inner scope destroys the dispatcher with its gate still closed, while the future
        // lives on outside.
        Dispatcher dispatcher(registry);
        held = Send(dispatcher, R"({"method":"probe.Rendezvous.Meet"})");
    }
    // The call's thread has ended with the dispatcher: its reply, never sent, is dropped with it.
    EXPECT_THROW(held.get(), std::future_error);
    EXPECT_EQ(probe.runs, 0);
}

TEST_F(DispatcherTest, BadRequestsAreAnsweredAtOnceAndRunNothing) {
    Dispatcher dispatcher(registry);  // gate closed: only requests refused before the call can answer
    struct Case {
        std::string request;
        std::string reply;
    };
    // The oversized request is all spaces, yet the error is about size, so the size is checked
    // before parsing. The last case is valid JSON 100,000 lists deep, refused for its depth alone.
    for (const Case& c : std::vector<Case>{
             {"not json", R"({"error":"request is not a JSON object"})"},
             {"[1]", R"({"error":"request is not a JSON object"})"},
             {R"({"args":[]})", R"({"error":"request names no method"})"},
             {R"({"method":"probe.Rendezvous.Meet","args":{"a":1}})",
              R"({"error":"request arguments are not a list"})"},
             {std::string(kMaxRequestBytes + 1, ' '), R"({"error":"request too large"})"},
             {R"({"method":"probe.Rendezvous.Meet","args":)" + std::string(100'000, '[') + std::string(100'000, ']') +
                  "}",
              R"({"error":"request nests deeper than 512 levels"})"},
         }) {
        auto reply = Send(dispatcher, c.request);
        ASSERT_EQ(reply.wait_for(1s), std::future_status::ready) << c.reply;
        EXPECT_EQ(reply.get(), c.reply);
    }
    EXPECT_EQ(probe.runs, 0);
}

TEST_F(DispatcherTest, MethodErrorsBecomeErrorReplies) {
    Dispatcher dispatcher(registry);
    dispatcher.OpenGate();
    // The reply wraps the same text that Registry::Call gives for a name that was never bound.
    auto unknown = Send(dispatcher, R"({"method":"probe.Nothing.Here","args":[]})");
    EXPECT_EQ(unknown.get(), R"({"error":"unknown method: probe.Nothing.Here"})");
}

}  // namespace
}  // namespace penvara::bridge
