// Child processes: lines as they are logged, the environment a child gets, process groups.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace penvara::platform {
namespace {

std::vector<std::string> LinesOf(const std::string& script, Error* exit = nullptr) {
    SpawnOptions options;
    options.mergeOutput = true;
    auto child = Spawn("sh", {"-c", script}, options);
    EXPECT_TRUE(child.Ok()) << child.error.text;
    std::vector<std::string> lines;
    // Output is read to its end before the wait. Waiting first could hang, as a child blocks once
    // the pipe is full.
    ReadLines(child.value.out, [&](std::string_view line) { lines.emplace_back(line); });
    Error status = WaitExit(child.value.pid);
    if (exit) *exit = status;
    return lines;
}

TEST(ReadLines, SplitsAtLineFeedsAndKeepsTheLastLine) {
    // The carriage return before a line feed is dropped, the empty line is kept, and "three"
    // counts without a line feed.
    EXPECT_EQ(LinesOf("printf 'one\\r\\ntwo\\n\\nthree'"), (std::vector<std::string>{"one", "two", "", "three"}));
}

TEST(ReadLines, AnOverlongLineEndsTheLinesButTheWriterRunsOn) {
    Error exit;
    auto lines = LinesOf("echo first; head -c 70000 /dev/zero | tr '\\\\0' x; echo; echo after; echo done >&2", &exit);
    // The line of 70000 bytes is over the limit, so neither it nor "after" is delivered.
    EXPECT_EQ(lines, std::vector<std::string>{"first"});
    EXPECT_EQ(exit.text, "");  // never ended by a closed pipe

    // The overlong line's end arrives in the read that takes it past the limit.
    lines = LinesOf(
        "python3 -c \"import os, time; os.write(1, b'first\\n' + b'x' * 60000); time.sleep(0.3); "
        "os.write(1, b'x' * 10000 + b'\\nafter\\n')\"",
        &exit);
    // 60000 bytes wait unfinished until the second write brings 10000 more, the line feed and
    // "after" together; "after" must still not appear.
    EXPECT_EQ(lines, std::vector<std::string>{"first"});
    EXPECT_EQ(exit.text, "");
}

TEST(Spawn, LeavesOutTheNamedVariablesAndCanLeadAGroup) {
    setenv("PENVARA_TEST_DROPPED", "1", 1);
    setenv("PENVARA_TEST_KEPT", "1", 1);
    SpawnOptions options{.mergeOutput = true, .ownProcessGroup = true, .unsetEnv = {"PENVARA_TEST_DROPPED"}};
    auto child =
        Spawn("sh", {"-c", "echo ${PENVARA_TEST_DROPPED:-none} ${PENVARA_TEST_KEPT:-none}; sleep 30"}, options);
    ASSERT_TRUE(child.Ok());
    std::string first;
    // Reading single bytes stops exactly at the line feed. The child then sleeps with the pipe
    // open, so reading to the end would wait for it.
    char c;
    while (read(child.value.out, &c, 1) == 1 && c != '\n') first.push_back(c);
    EXPECT_EQ(first, "none 1");
    EXPECT_EQ(getpgid(child.value.pid), child.value.pid);
    EXPECT_EQ(ProcessCommandLine(child.value.pid).at(0), "sh");
    EndProcessTree(child.value.pid, std::chrono::milliseconds(500));
    // "Terminated" is SIGTERM, so the shell ended on the polite signal, not on SIGKILL.
    EXPECT_EQ(WaitExit(child.value.pid).text, "signal: Terminated");
    close(child.value.out);
}

}  // namespace
}  // namespace penvara::platform
