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

void AppendTail(std::string& out, const unsigned* group, int have) {
    if (have >= 2) out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
    if (have == 3) out += static_cast<char>((group[1] << 4) | (group[2] >> 2));
}

// One strict pass. With `padded` a short last group must be completed with "=" to four characters;
// without it no "=" may appear and the last group may hold two or three characters.
Result<std::string> Decode(std::string_view text, bool padded) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned group[4];
    int have = 0, pads = 0;
    size_t groupStart = 0;  // where the current group began, for the error's offset
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char v = kTable[static_cast<unsigned char>(text[i])];
        if (v == kSkip) continue;
        if (v == kPad) {
            if (!padded || have < 2 || have + ++pads > 4) return Illegal(i);
            continue;
        }
        if (v == kBad || pads > 0) return Illegal(i);
        if (have == 0) groupStart = i;
        group[have++] = v;
        if (have == 4) {
            out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
            out += static_cast<char>((group[1] << 4) | (group[2] >> 2));
            out += static_cast<char>((group[2] << 6) | group[3]);
            have = 0;
        }
    }
    if (have == 0) return out;
    if (have == 1) return Illegal(groupStart);
    if (padded && have + pads != 4) return Illegal(text.size());
    AppendTail(out, group, have);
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
    return Decode(text, false);
}

}  // namespace penvara
