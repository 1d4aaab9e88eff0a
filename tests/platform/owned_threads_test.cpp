// Threads with an owner: a child that ends is reported as usual, and dropping the owner while a child
// still writes ends the reading and waiting without waiting for the child.
#include "platform/owned_threads.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <optional>

#include "platform/process.hpp"

namespace penvara::platform {
namespace {

struct Watched {
    Child child;
    std::promise<void> firstLine;
    std::promise<void> reported;
    std::promise<void> readToEnd;
    std::vector<std::string> lines;
    std::optional<Error> exit = Error("not reported");
};

// Reads the child's standard output and waits for its end on threads of the owner.
void Watch(OwnedThreads& owner, Watched& watched) {
    owner.Start([&watched, stop = owner.StopFd()] {
        ReadLines(
            watched.child.out,
            [&](std::string_view line) {
                if (watched.lines.empty()) watched.firstLine.set_value();
                watched.lines.emplace_back(line);
            },
            nullptr, stop);
        watched.readToEnd.set_value();
    });
    owner.Start([&watched, stop = owner.StopFd()] {
        watched.exit = WaitExitUnlessStopped(watched.child.pid, stop);
        watched.reported.set_value();
    });
}

Child Start(const std::string& script) {
    SpawnOptions options;
    options.mergeOutput = true;
    auto child = Spawn("sh", {"-c", script}, options);
    EXPECT_TRUE(child.Ok()) << child.error.text;
    return child.value;
}

TEST(OwnedThreads, AChildThatEndsIsReadToItsEndAndReported) {
    Watched watched{Start("echo one; printf two; exit 3")};
    {
        OwnedThreads owner;
        Watch(owner, watched);
        watched.reported.get_future().wait();
        watched.readToEnd.get_future().wait();
        // The next start joins the finished threads on its way; the owner's end joins the rest.
        owner.Start([] {});
    }
    EXPECT_EQ(watched.lines, (std::vector<std::string>{"one", "two"}));
    ASSERT_TRUE(watched.exit.has_value());
    EXPECT_EQ(watched.exit->text, "exit status 3");
}

TEST(OwnedThreads, DroppingTheOwnerWhileAChildWritesEndsItsThreads) {
    Watched watched{Start("while :; do echo line; done")};
    auto owner = std::make_unique<OwnedThreads>();
    Watch(*owner, watched);
    watched.firstLine.get_future().wait();
    owner.reset();
    EXPECT_FALSE(watched.exit.has_value()) << "the waiter gave up instead of waiting for the child";
    EXPECT_FALSE(watched.lines.empty());
    // The owner never ends the child itself.
    kill(watched.child.pid, SIGKILL);
    EXPECT_EQ(WaitExit(watched.child.pid).text.rfind("signal: ", 0), 0u);
}

}  // namespace
}  // namespace penvara::platform
