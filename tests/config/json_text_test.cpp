#include "common/json_text.hpp"

#include <gtest/gtest.h>

namespace penvara {
namespace {

TEST(IndentedJson, NestingEmptiesAndEscapes) {
    nlohmann::ordered_json doc;
    doc["b"] = nlohmann::ordered_json::array({1, -2, true, nullptr});
    doc["a"] = {{"inner", "tab\tquote\"ctl\x01"}};
    doc["empty"] = nlohmann::ordered_json::object();
    doc["none"] = nlohmann::ordered_json::array();
    doc["bad"] = std::string(
        "x\xff"
        "y");
    EXPECT_EQ(IndentedJson(doc),
              "{\n"
              "  \"b\": [\n"
              "    1,\n"
              "    -2,\n"
              "    true,\n"
              "    null\n"
              "  ],\n"
              "  \"a\": {\n"
              "    \"inner\": \"tab\\tquote\\\"ctl\\u0001\"\n"
              "  },\n"
              "  \"empty\": {},\n"
              "  \"none\": [],\n"
              "  \"bad\": \"x\\ufffdy\"\n"
              "}");
}

}  // namespace
}  // namespace penvara
