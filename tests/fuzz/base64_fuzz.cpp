// Base64 both ways: arbitrary bytes through the encoder, and arbitrary text through the decoder.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base64.hpp"
#include "fuzz_check.hpp"

namespace {

// Tells the characters that carry six bits from line breaks, spaces and padding, which add nothing
// to the decoded size.
bool Significant(char c) { return c != '\n' && c != '\r' && c != ' ' && c != '='; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string encoded = penvara::EncodeBase64(bytes);
    // Integer division rounds up to whole groups: 1 or 3 bytes give 4 characters, 4 bytes give 8.
    FUZZ_REQUIRE(encoded.size() == (size + 2) / 3 * 4, "four characters for every three bytes begun");
    auto padded = penvara::DecodeBase64(encoded);
    FUZZ_REQUIRE(padded.Ok() && padded.value == bytes, "decoding gives back what was encoded");
    // Without padding, find returns npos and substr keeps the whole text.
    const std::string unpadded = encoded.substr(0, encoded.find('='));
    auto bare = penvara::DecodeBase64(unpadded);
    FUZZ_REQUIRE(bare.Ok() && bare.value == bytes, "the padding may be left off");

    // The same input read as Base64 text, whole and block by block.
    auto read = penvara::DecodeBase64(bytes);
    std::string streamed;
    penvara::Error error = penvara::DecodeBase64Into(bytes, [&](std::string_view block) { streamed.append(block); });
    FUZZ_REQUIRE(error.text == read.error.text, "both decoders agree on failure");
    if (!read.Ok()) {
        constexpr std::string_view kPrefix = "illegal base64 data at input byte ";
        FUZZ_REQUIRE(read.error.text.rfind(kPrefix, 0) == 0, "a failure says where");
        FUZZ_REQUIRE(std::stoull(read.error.text.substr(kPrefix.size())) < size, "the place is inside the input");
        return 0;
    }
    FUZZ_REQUIRE(streamed == read.value, "both decoders give the same bytes");
    std::string digits;
    for (char c : bytes)
        if (Significant(c)) digits += c;
    // The division drops spare bits: 2 characters hold 12 bits and give 1 byte, 3 hold 18 and give
    // 2.
    FUZZ_REQUIRE(read.value.size() == digits.size() * 6 / 8, "six bits for every character");
    // Re-encoding gives the same characters, but for the spare low bits of a short last group.
    std::string again = penvara::EncodeBase64(read.value);
    // For empty text find_last_not_of returns npos, and adding 1 wraps to 0, so erase still gets a
    // valid position.
    again.erase(again.find_last_not_of('=') + 1);
    // The last character of a short group is left out of the comparison. "QR" decodes to "A",
    // which encodes to "QQ" once its padding is gone, so only the first character must match.
    const std::size_t exact = digits.size() % 4 == 0 ? digits.size() : digits.size() - 1;
    FUZZ_REQUIRE(again.size() == digits.size() && again.compare(0, exact, digits, 0, exact) == 0,
                 "the decoded bits are the ones the text holds");
    FUZZ_REQUIRE(penvara::Base64IsBlank(bytes) == read.value.empty(), "only blank text decodes to nothing");
    return 0;
}
