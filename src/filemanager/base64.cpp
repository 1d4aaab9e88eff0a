/*
 * Converts bytes to base64 text and back. Both directions share one alphabet, from which the
 * reverse table is built at compile time, so they cannot drift apart. Decoding runs a pass that
 * demands padding and, if that fails, a second that forbids it; both skip line breaks and spaces
 * and report failure with an input offset.
 */
#include "filemanager/base64.hpp"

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

Result<std::string> Illegal(size_t at) {
    return Result<std::string>::failure("illegal base64 data at input byte " + std::to_string(at));
}

// One strict pass. With `padded` a short last group must be completed with "=" to four characters;
// without it no "=" may appear and the last group may hold two or three characters.
Result<std::string> Decode(std::string_view text, bool padded) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // Room for the whole groups plus a short last one: 7 characters reserve 6 bytes and fill at
    // most 5. The unused end is cut off before returning.
    std::string out(n / 4 * 3 + 3, '\0');
    char* o = out.data();
    auto emit = [&o](unsigned a, unsigned b, unsigned c, unsigned d, int bytes) {
        o[0] = static_cast<char>((a << 2) | (b >> 4));
        if (bytes > 1) o[1] = static_cast<char>((b << 4) | (c >> 2));
        if (bytes > 2) o[2] = static_cast<char>((c << 6) | d);
        o += bytes;
    };
    unsigned group[4] = {};
    int have = 0, pads = 0;
    size_t groupStart = 0;  // where the current group began, for the error's offset
    for (size_t i = 0; i < n;) {
        // Whole groups without line breaks or padding, the bulk of any image, four characters at a time.
        while (have == 0 && i + 4 <= n) {
            unsigned a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]], d = kTable[in[i + 3]];
            // Digits use only the low six bits and every marker lies above them, so the OR exceeds
            // 63 exactly when some character is no digit; the slower path below then takes over.
            if ((a | b | c | d) > 63) break;
            emit(a, b, c, d, 3);
            i += 4;
        }
        if (i >= n) break;
        const unsigned char v = kTable[in[i]];
        if (v == kSkip) {
            ++i;
            continue;
        }
        if (v == kPad) {
            // Two digits allow two "=" and three allow one. pads is raised inside the test, so a
            // surplus "=" fails at its own offset.
            if (!padded || have < 2 || have + ++pads > 4) return Illegal(i);
            ++i;
            continue;
        }
        if (v == kBad || pads > 0) return Illegal(i);
        if (have == 0) groupStart = i;
        group[have++] = v;
        if (have == 4) {
            emit(group[0], group[1], group[2], group[3], 3);
            have = 0;
        }
        ++i;
    }
    if (have == 1) return Illegal(groupStart);
    if (have > 1) {
        if (padded && have + pads != 4) return Illegal(n);
        // Two digits give one byte and three give two. With two, group[2] may still hold a digit
        // of an earlier group, but emit does not read it then.
        emit(group[0], group[1], group[2], 0, have - 1);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

}  // namespace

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
        // The absent bytes count as zero bits: a lone "M" (77) gives digits 19 and 16, hence
        // "TQ==".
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
    auto padded = Decode(text, true);
    if (padded.ok()) return padded;
    // The error a caller sees comes from this pass: "QUI==" is reported at byte 3, its first "=",
    // not at byte 4.
    return Decode(text, false);
}

}  // namespace penvara
