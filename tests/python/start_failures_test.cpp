// The texts a failed recognition start gives, read from what pip and the server wrote.
#include <gtest/gtest.h>

#include "python/start_failures.hpp"

namespace penvara {
namespace {

// A connection failure anywhere in pip's output outranks its closing ERROR line, which would
// wrongly suggest that the package does not exist. Otherwise the last non-blank line is shown, and
// with no output at all the exit text takes its place.
TEST(StartFailures, PipFailureNamesTheIndexOrPipsLastLine) {
    const std::string index = "https://example.invalid/simple";
    struct Case {
        std::string output;
        std::string text;
    } cases[] = {
        {"WARNING: Retrying (Retry(total=4)) after connection broken by 'NewConnectionError(...: Failed to "
         "establish a new connection: [Errno 111] Connection refused')': /simple/pix2text/\n"
         "ERROR: No matching distribution found for pix2text\n",
         "无法连接软件包索引 " + index},
        {"Looking in indexes: x\nERROR: No matching distribution found for pix2text\n\n",
         "安装 pix2text 失败: ERROR: No matching distribution found for pix2text"},
        {"", "安装 pix2text 失败: exit status 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PipFailureText(c.output, "exit status 1", "pix2text", index), c.text) << c.output;
}

// The last line is trimmed of spaces and the carriage return. Output made of blanks counts as none
// and falls back to the exit text; when that is empty too, a fixed phrase ensures the message
// still gives a reason.
TEST(StartFailures, ServerExitGivesTheLastLineElseTheExit) {
    EXPECT_EQ(ServerExitText("loading\n  OSError: no model  \r\n", "exit status 1"), "识别服务退出: OSError: no model");
    EXPECT_EQ(ServerExitText(" \n", "exit status 2"), "识别服务退出: exit status 2");
    EXPECT_EQ(ServerExitText("", {}), "识别服务退出: p2t exited unexpectedly");
}

}  // namespace
}  // namespace penvara
