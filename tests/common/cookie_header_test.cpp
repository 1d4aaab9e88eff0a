#include "common/cookie_header.hpp"

#include <gtest/gtest.h>

namespace penvara {
namespace {

using Values = std::vector<std::string_view>;

TEST(CookieHeader, FindsEveryValueOfTheNameAndNothingElse) {
    struct Case {
        const char* header;
        Values values;
    };
    const Case cases[] = {
        {"", {}},
        {"s=1", {"1"}},
        {"  a=x ;s=1 ;  b=y", {"1"}},
        // Another port's cookie of the same name comes along; every value counts.
        {"s=planted; other=z; s=ours", {"planted", "ours"}},
        // A longer name that starts with this one is another cookie.
        {"s2=1; xs=2; s", {}},
        {"s=; s==x", {"", "=x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CookieValues(c.header, "s"), c.values) << c.header;
}

}  // namespace
}  // namespace penvara
