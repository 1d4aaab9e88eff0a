#include "common/base64.hpp"

#include <algorithm>
#include <array>

namespace penvara {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kSkip = 64, kPad = 65, kBad = 255;

constexpr std::array<unsigned char, 256> MakeTable() {
    std::array<unsigned char, 256> t{};
    for (auto& v : t) v = kBad;
    for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
    t['\n'] = t['\r'] = t[' '] = kSkip;
    t['='] = kPad;
    return t;
}
constexpr auto kTable = MakeTable();

Error Illegal(size_t at) { return "illegal base64 data at input byte " + std::to_string(at); }

// Decoded bytes are handed on in blocks of this size, small enough to stay in the processor's cache.
constexpr size_t kBlockBytes = 256u << 10;

// Collects decoded bytes and hands them on a block at a time. The block is no larger than the text can
// fill: a short text does not pay for clearing a whole block.
class BlockWriter {
public:
    BlockWriter(const ByteSink& sink, size_t most)
        : sink_(sink), size_(std::min(most, kBlockBytes)), block_(size_ + 3, '\0') {}
    // Room for three more bytes at `At()`; hands the block on when it is full.
    char* At() {
        if (used_ + 3 > size_) Flush();
        return block_.data() + used_;
    }
    void Advance(size_t n) { used_ += n; }
    void Flush() {
        if (used_ > 0) sink_(std::string_view(block_.data(), used_));
        used_ = 0;
    }

private:
    const ByteSink& sink_;
    const size_t size_;
    std::string block_;
    size_t used_ = 0;
};

void Emit(BlockWriter& out, unsigned a, unsigned b, unsigned c, unsigned d, int bytes) {
    char* o = out.At();
    o[0] = static_cast<char>((a << 2) | (b >> 4));
    if (bytes > 1) o[1] = static_cast<char>((b << 4) | (c >> 2));
    if (bytes > 2) o[2] = static_cast<char>((c << 6) | d);
    out.Advance(static_cast<size_t>(bytes));
}

// True when what follows the first "=" at `at` completes the last group as padding should: exactly
// 4 - `have` "=" signs with nothing but line breaks and spaces among or after them.
bool PaddingCompletes(std::string_view text, size_t at, int have) {
    if (have < 2) return false;
    int pads = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const unsigned char v = kTable[static_cast<unsigned char>(text[i])];
        if (v == kPad) {
            if (have + ++pads > 4) return false;
        } else if (v != kSkip) {
            return false;
        }
    }
    return have + pads == 4;
}

}  // namespace

// One pass that accepts exactly what either strict reading accepts: with padding (a short last group
// completed with "=" to four characters) or without (no "=" anywhere, a last group of two or three).
// When both fail, the error is the unpadded reading's: its first "=", or else the first bad character
// or the dangling last character.
Error DecodeBase64Into(std::string_view text, const ByteSink& sink) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    BlockWriter out(sink, n / 4 * 3 + 3);
    unsigned group[4] = {};
    int have = 0;
    size_t groupStart = 0;  // where the current group began, for the error's offset
    for (size_t i = 0; i < n;) {
        // Whole groups without line breaks or padding, the bulk of any image, four characters at a time.
        while (have == 0 && i + 4 <= n) {
            unsigned a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]], d = kTable[in[i + 3]];
            if ((a | b | c | d) > 63) break;
            Emit(out, a, b, c, d, 3);
            i += 4;
        }
        if (i >= n) break;
        const unsigned char v = kTable[in[i]];
        if (v == kSkip) {
            ++i;
            continue;
        }
        if (v == kPad) {
            if (!PaddingCompletes(text, i, have)) return Illegal(i);
            break;
        }
        if (v == kBad) return Illegal(i);
        if (have == 0) groupStart = i;
        group[have++] = v;
        if (have == 4) {
            Emit(out, group[0], group[1], group[2], group[3], 3);
            have = 0;
        }
        ++i;
    }
    if (have == 1) return Illegal(groupStart);
    if (have > 1) Emit(out, group[0], group[1], group[2], 0, have - 1);
    out.Flush();
    return {};
}

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool Base64IsBlank(std::string_view text) { return text.find_first_not_of("\n\r ") == std::string_view::npos; }

Result<std::string> DecodeBase64(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    Error e = DecodeBase64Into(text, [&bytes](std::string_view block) { bytes.append(block); });
    if (e) return Result<std::string>::Failure(e);
    return bytes;
}

}  // namespace penvara
