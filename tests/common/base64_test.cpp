#include "common/base64.hpp"

#include <random>

#include <gtest/gtest.h>

namespace penvara::testing {
namespace {

// Text is accepted when it reads as padded or as unpadded Base64; when neither reading holds, the
// offset named is the unpadded reading's.
TEST(Base64Decoding, AcceptsEitherReadingAndNamesTheOffsetOfTheFault) {
    struct Case {
        const char* text;
        const char* bytes;  // nullptr when the text is refused
        int badByte = -1;
    };
    for (const Case& c : {
             Case{"aGVsbA==", "hell"}, Case{"aGVsbA", "hell"}, Case{"aGVsbA= =\n", "hell"},
             Case{"aG\nVs\r\nbA", "hell"}, Case{"aGVsbG8=", "hello"},
             Case{"aGVsbG8==", nullptr, 7},     // one "=" too many
             Case{"aGVsbA=", nullptr, 6},       // one too few
             Case{"aGVsbG8=aGk=", nullptr, 7},  // data after the padding
             Case{"aGVsbG8\t=", nullptr, 7},    // a tab is not skipped
             Case{"aGVsb", nullptr, 4},         // a last group of one character
             Case{"a", nullptr, 0}, Case{"=", nullptr, 0}, Case{"AAEC-f7_", nullptr, 4},  // the URL-safe alphabet
         }) {
        auto got = DecodeBase64(c.text);
        if (c.bytes) {
            ASSERT_TRUE(got.Ok()) << c.text << ": " << got.error.text;
            EXPECT_EQ(got.value, c.bytes) << c.text;
        } else {
            EXPECT_EQ(got.error.text, "illegal base64 data at input byte " + std::to_string(c.badByte)) << c.text;
        }
    }
}

TEST(Base64Decoding, LargeDataRoundTripsAcrossTheDecodersBlocks) {
    std::mt19937 rng(7);
    std::string bytes((1u << 20) + 2, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    std::string text = EncodeBase64(bytes);
    text.insert(text.size() / 2, "\r\n");
    size_t blocks = 0, total = 0;
    std::string joined;
    ASSERT_TRUE(DecodeBase64Into(text, [&](std::string_view block) {
                    ++blocks;
                    total += block.size();
                    joined.append(block);
                }).Ok());
    EXPECT_TRUE(joined == bytes);
    EXPECT_GT(blocks, 1u) << "handed on in pieces, never as one whole copy";
    EXPECT_EQ(total, bytes.size());
}

}  // namespace
}  // namespace penvara::testing
