#include "common/json_reader.hpp"

#include <gtest/gtest.h>

namespace penvara {
namespace {

std::string Nested(size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(ReadJson, NestingDeeperThanTheLimitIsRefusedWhileParsing) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // empty: accepted
    };
    const size_t limit = kMaxJsonDepth;
    for (const Case& c : std::vector<Case>{
             {"100,000 arrays", Nested(100'000, "[", "", "]"), kJsonTooDeep},
             {"100,000 objects", Nested(100'000, "{\"a\":", "1", "}"), kJsonTooDeep},
             {"100,000 unclosed arrays", std::string(100'000, '['), kJsonTooDeep},
             {"arrays and objects taking turns", Nested(50'000, "[{\"k\":", "null", "}]"), kJsonTooDeep},
             {"arrays at the limit", Nested(limit, "[", "7", "]"), ""},
             {"objects at the limit", Nested(limit, "{\"a\":", "7", "}"), ""},
             {"arrays one past the limit", Nested(limit + 1, "[", "7", "]"), kJsonTooDeep},
             {"many siblings at depth 1", "[" + Nested(100'000, "[],", "[]", "") + "]", ""},
             {"brackets inside strings", "[\"" + std::string(100'000, '[') + "\", {\"{{{\": \"]]]\"}]", ""},
             {"escaped quotes do not end the string", "[\"\\\"" + std::string(1000, '[') + "\"]", ""},
             {"not JSON", "[1,", kJsonInvalid},
             {"trailing text", "[1] x", kJsonInvalid},
         }) {
        auto read = ReadJson<nlohmann::ordered_json>(c.text);
        EXPECT_EQ(read.error.text, c.error) << c.name;
    }
}

TEST(ReadJson, AcceptedValuesArriveWhole) {
    auto deep = ReadJson(Nested(kMaxJsonDepth, "[", "\"core\"", "]"));
    ASSERT_TRUE(deep.Ok());
    const nlohmann::json* at = &deep.value;
    for (size_t i = 0; i < kMaxJsonDepth; ++i) at = &at->at(0);
    EXPECT_EQ(*at, "core");

    const std::string text =
        R"({"z":[1,-2,18446744073709551615,2.5,true,null,"a\"\u00e9\ud83d\ude00"],"a":{"y":{},"x":[]}})";
    auto ordered = ReadJson<nlohmann::ordered_json>(text);
    ASSERT_TRUE(ordered.Ok());
    EXPECT_EQ(ordered.value.dump(), nlohmann::ordered_json::parse(text).dump());  // key order kept
    EXPECT_EQ(ordered.value["z"][6], "a\"\u00e9\U0001F600");
    EXPECT_TRUE(ordered.value["z"][2].is_number_unsigned());
    EXPECT_TRUE(ordered.value["z"][1].is_number_integer());
}

}  // namespace
}  // namespace penvara
