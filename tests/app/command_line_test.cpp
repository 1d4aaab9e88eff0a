#include "app/command_line.hpp"

#include <gtest/gtest.h>

namespace penvara {
namespace {

TEST(CommandLine, AcceptsTheDocumentedForms) {
    auto none = ParseCommandLine({});
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value.serve);
    EXPECT_EQ(none.value.port, 10750);

    auto serve = ParseCommandLine({"--serve", "--port", "8123"});
    ASSERT_TRUE(serve.ok());
    EXPECT_TRUE(serve.value.serve);
    EXPECT_EQ(serve.value.port, 8123);

    EXPECT_EQ(ParseCommandLine({"--port=9000", "--serve"}).value.port, 9000);
    EXPECT_TRUE(ParseCommandLine({"--help"}).value.help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).value.version);
}

TEST(CommandLine, RejectsBadArguments) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {{"--bogus"}, "unknown option: --bogus"},
             {{"--serve", "--port"}, "option --port needs a value"},
             {{"--serve", "--port", "0"}, "invalid port \"0\": expected a number from 1 to 65535"},
             {{"--serve", "--port", "70000"}, "invalid port \"70000\": expected a number from 1 to 65535"},
             {{"--serve", "--port", "80x"}, "invalid port \"80x\": expected a number from 1 to 65535"},
             {{"--port", "8000"}, "option --port is only used with --serve"},
         }) {
        auto parsed = ParseCommandLine(c.args);
        EXPECT_FALSE(parsed.ok()) << c.error;
        EXPECT_EQ(parsed.error.text, c.error);
    }
}

}  // namespace
}  // namespace penvara
