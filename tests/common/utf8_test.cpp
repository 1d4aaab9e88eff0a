#include "common/utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace penvara {
namespace {

TEST(Utf8Test, TextIsValidOnlyWithoutBrokenSequencesOrNul) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"café 中文 😀", true},
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF, the last character
        {std::string("a\0b", 3), false},  // binary
        {"caf\xE9", false},               // Latin-1
        {"\x80", false},                  // a lone continuation byte
        {"\xC0\xAF", false},              // overlong forms
        {"\xE0\x80\xAF", false},
        {"\xF0\x80\x80\xAF", false},
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xE4\xB8", false},  // cut short at the end
        {"\xF0\x9F\x98", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUtf8Text(c.bytes), c.valid) << c.bytes;
        // The same after a long ASCII run, so the fast path hands over at every offset.
        for (size_t lead = 1; lead < 20; ++lead)
            EXPECT_EQ(IsUtf8Text(std::string(lead, 'x') + c.bytes + std::string(lead, 'y')), c.valid)
                << lead << c.bytes;
    }
    EXPECT_FALSE(IsUtf8Text(std::string(40, 'x') + '\0' + std::string(40, 'x')));
}

TEST(Utf8Test, DecodesCharactersAndCountsUtf16Units) {
    char32_t cp = 0;
    EXPECT_EQ(DecodeUtf8("é", 0, cp), 2u);
    EXPECT_EQ(cp, U'é');
    EXPECT_EQ(DecodeUtf8("😀", 0, cp), 4u);
    EXPECT_EQ(cp, U'😀');
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80", 0, cp), 0u);
    EXPECT_EQ(Utf16Length("a é 中 😀"), 8u);  // the emoji takes a surrogate pair
}

}  // namespace
}  // namespace penvara
