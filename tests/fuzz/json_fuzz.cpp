// The reader for outside JSON, against nlohmann's own parser, and the program's writer on what it read.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/json_reader.hpp"
#include "common/json_text.hpp"
#include "common/strict_json.hpp"
#include "fuzz_check.hpp"

namespace {

template <class J>
std::size_t Depth(const J& value) {
    std::size_t deepest = 0;
    if (value.is_structured())
        for (const auto& item : value) deepest = std::max(deepest, Depth(item));
    return value.is_structured() ? deepest + 1 : 0;
}

// An integer is read strictly only when the value is one that fits, and then exactly.
void CheckStrict(const nlohmann::json& value) {
    std::int64_t number = 0;
    if (penvara::ReadStrict(value, number))
        FUZZ_REQUIRE(value.is_number_integer() && value == number, "a strict integer is the value itself");
    else
        FUZZ_REQUIRE(
            !value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX),
            "a fitting integer reads");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto plain = penvara::ReadJson<nlohmann::json>(text);
    auto ordered = penvara::ReadJson<nlohmann::ordered_json>(text);
    FUZZ_REQUIRE(plain.Ok() == ordered.Ok() && plain.error.text == ordered.error.text, "both forms read alike");

    const bool valid = nlohmann::json::accept(text);
    if (!plain.Ok()) {
        // Refused as too deep only when it is valid, and as invalid only when it is not.
        FUZZ_REQUIRE((plain.error.text == penvara::kJsonTooDeep) == valid, "the refusal names the reason");
        return 0;
    }
    FUZZ_REQUIRE(valid, "only valid JSON is accepted");
    FUZZ_REQUIRE(Depth(plain.value) <= penvara::kMaxJsonDepth, "nothing deeper than the limit is accepted");
    FUZZ_REQUIRE(plain.value == nlohmann::json::parse(text), "the value is the one nlohmann reads");
    FUZZ_REQUIRE(nlohmann::json::parse(ordered.value.dump()) == plain.value, "key order is all that differs");

    // What was read can be written as the program writes its files, and reads back the same.
    auto back = penvara::ReadJson<nlohmann::ordered_json>(penvara::IndentedJson(ordered.value));
    FUZZ_REQUIRE(back.Ok() && back.value == ordered.value, "the written text reads back");

    CheckStrict(plain.value);
    if (plain.value.is_structured())
        for (const auto& item : plain.value) CheckStrict(item);
    return 0;
}
