/*
 * Works on UTF-8 text by lead byte: the lead fixes a character's length, and the bytes after it
 * must have the form 10xxxxxx. The decoder and the whole-text check apply the same rules, but the
 * decoder accepts NUL and the check refuses it. The UTF-16 count does no checking of its own, so
 * it needs text that is already valid.
 */
#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace penvara {

// `i` must lie inside the text, as the lead byte is read before any length check. On a 0 return
// `cp` may hold a partial value.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return cp = c, 1;
    // C0 and C1 could only start overlong two-byte forms, so they get length 0 here and the later
    // overlong test skips length 2.
    std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (len == 0 || i + len > text.size()) return 0;
    cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each step appends six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return len;
}

namespace {

constexpr std::uint64_t kHigh = 0x8080808080808080ULL, kOnes = 0x0101010101010101ULL;

// True when all eight bytes are ASCII and none is NUL (a NUL byte borrows and sets its high bit).
inline bool PlainAscii8(const char* p) {
    std::uint64_t w;
    // Copying avoids an unaligned read through a cast pointer.
    std::memcpy(&w, p, 8);
    return ((w | (w - kOnes)) & kHigh) == 0;
}

inline bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Written out rather than built on DecodeUtf8: it runs over every byte of every searched file.
bool IsUtf8Text(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n && PlainAscii8(text.data() + i)) i += 8;
        // The eight-byte steps can end exactly at `n`, where s[i] would be out of range.
        if (i == n) break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c == 0) return false;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= n || !Continuation(s[i + 1])) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= n || !Continuation(s[i + 1]) || !Continuation(s[i + 2])) return false;
            if ((c == 0xE0 && s[i + 1] < 0xA0) || (c == 0xED && s[i + 1] >= 0xA0)) return false;  // overlong, surrogate
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 >= n || !Continuation(s[i + 1]) || !Continuation(s[i + 2]) || !Continuation(s[i + 3]))
                return false;
            if ((c == 0xF0 && s[i + 1] < 0x90) || (c == 0xF4 && s[i + 1] >= 0x90)) return false;  // overlong, too large
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    // F0 and above counts twice, for a surrogate pair: bytes 61, E2 82 AC, F0 9F 98 80 give 1 + 1
    // + 2 = 4.
    for (unsigned char c : text) units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
    return units;
}

}  // namespace penvara
