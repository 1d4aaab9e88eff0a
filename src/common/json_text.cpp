/*
 * Writes a JSON value as indented text by walking it recursively and appending to one shared
 * string. Append handles the layout of objects and arrays and hands keys, strings and numbers to
 * the helpers above it. Keys take the same escaping path as string values, so the output holds no
 * raw "<", ">" or "&" anywhere. Recursion goes one call deeper per nesting level, so stack use
 * grows with the depth of the value.
 */
#include "common/json_text.hpp"

#include <charconv>
#include <cstdio>

#include "common/utf8.hpp"

namespace penvara {
namespace {

void AppendHex4(std::string& out, unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    out += buf;
}

void AppendString(std::string& out, const std::string& s) {
    out += '"';
    // The index advances inside the branches, by one byte or by a whole UTF-8 sequence.
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '<':
                case '>':
                case '&':
                    AppendHex4(out, c);
                    break;
                default:
                    if (c < 0x20) AppendHex4(out, c);
                    else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        char32_t cp;
        size_t len = DecodeUtf8(s, i, cp);
        // Only one byte is skipped, so decoding resumes at the very next byte and valid text after
        // a stray one survives.
        if (len == 0) {  // invalid bytes become the replacement character
            out += "\\ufffd";
            ++i;
        } else if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 are encoded as E2 80 A8 and E2 80 A9, so the third byte alone
            // tells them apart.
            AppendHex4(out, static_cast<unsigned char>(s[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
            i += 3;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    out += '"';
}

// The library reports unsigned values as integers too, so that case is tested first; read as
// signed, a value above 9223372036854775807 would turn negative. Doubles get the shortest digits
// that read back to the same value.
void AppendNumber(std::string& out, const nlohmann::ordered_json& v) {
    char buf[64];
    std::to_chars_result r{};
    if (v.is_number_integer() && v.is_number_unsigned())
        r = std::to_chars(buf, buf + sizeof buf, v.get<std::uint64_t>());
    else if (v.is_number_integer()) r = std::to_chars(buf, buf + sizeof buf, v.get<std::int64_t>());
    else r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
    out.append(buf, r.ptr);
}

// The depth is that of the line the value starts on; members go one level deeper and the closing
// bracket returns to it. In {"a":[1]} the key is indented by two blanks, the 1 by four and the "]"
// by two.
void Append(std::string& out, const nlohmann::ordered_json& v, int depth) {
    auto newline = [&](int d) {
        out += '\n';
        out.append(static_cast<size_t>(d) * 2, ' ');
    };
    switch (v.type()) {
        case nlohmann::json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            // An ordered_json iterates in insertion order, so keys are written in the order they
            // were added.
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                AppendString(out, it.key());
                out += ": ";
                Append(out, it.value(), depth + 1);
            }
            newline(depth);
            out += '}';
            return;
        }
        case nlohmann::json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out += ',';
                newline(depth + 1);
                Append(out, v[i], depth + 1);
            }
            newline(depth);
            out += ']';
            return;
        }
        case nlohmann::json::value_t::string:
            AppendString(out, v.get_ref<const std::string&>());
            return;
        case nlohmann::json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return;
        case nlohmann::json::value_t::null:
            out += "null";
            return;
        default:
            AppendNumber(out, v);
            return;
    }
}

}  // namespace

std::string IndentedJson(const nlohmann::ordered_json& value) {
    std::string out;
    Append(out, value, 0);
    return out;
}

}  // namespace penvara
