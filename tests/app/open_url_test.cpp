#include <gtest/gtest.h>

#include "app/app.hpp"
#include "support/fake_shell.hpp"

namespace penvara {
namespace {

TEST(AppOpenUrl, OpensOnlyWebAddresses) {
    testing::FakeShell shell;
    App app{&shell};
    for (const char* url : {"http://example.org/a?b#c", "https://example.org/"}) EXPECT_FALSE(app.OpenUrl(url)) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "HTTP://example.org", "mailto:a@b.c",
                            "/home/user/a.md", "", " https://example.org"}) {
        EXPECT_EQ(app.OpenUrl(url).text, std::string("not a web address: ") + url);
    }
    // The exact list also proves that no refused address reached the shell.
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"http://example.org/a?b#c", "https://example.org/"}));
}

}  // namespace
}  // namespace penvara
