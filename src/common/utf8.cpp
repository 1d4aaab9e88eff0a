#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace penvara {

std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return cp = c, 1;
    std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (len == 0 || i + len > text.size()) return 0;
    cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return len;
}

bool IsUtf8Text(std::string_view text) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL, kOnes = 0x0101010101010101ULL;
    std::size_t i = 0;
    while (i < text.size()) {
        // Most notes are mostly ASCII: eight bytes at a time while no byte is high or zero.
        if (i + 8 <= text.size()) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + i, 8);
            if (((w | (w - kOnes)) & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        char32_t cp;
        std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0 || cp == 0) return false;
        i += len;
    }
    return true;
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
    return units;
}

}  // namespace penvara
