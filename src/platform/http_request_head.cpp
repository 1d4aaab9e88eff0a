/*
 * Parses a request head straight from received bytes and turns a range value into an offset and
 * length. ParseRequestHead takes lines off a shrinking view with NextLine, gives the first
 * non-blank one to ParseRequestLine and the later ones to ParseField, until an empty line ends the
 * head. No parser state is kept between calls, so after Incomplete the caller passes the same
 * bytes again with whatever has arrived since. ResolveRange runs separately, once the size of the
 * file is known.
 */
#include "platform/http_request_head.hpp"

#include <strings.h>

#include <charconv>

#include "common/percent_decode.hpp"

namespace penvara::platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The next line of `rest` without its ending, or nullopt when no full line is there yet.
std::optional<std::string_view> NextLine(std::string_view& rest) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool ParseRequestLine(std::string_view line, RequestHead& head, bool& http10) {
    // The method ends at the first space and the version starts after the last, so "GET /a b
    // HTTP/1.1" leaves "/a b" as the target, which the check for inner spaces refuses.
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == 0 || last == first) return false;
    const std::string_view version = line.substr(last + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
    http10 = version == "HTTP/1.0";
    std::string_view target = line.substr(first + 1, last - first - 1);
    if (target.empty() || target.find(' ') != std::string_view::npos) return false;
    head.method = line.substr(0, first);
    // The query is cut off before decoding, so an encoded "%3F" stays part of the path instead of
    // starting a query.
    head.path = PercentDecoded(target.substr(0, target.find('?')));
    return true;
}

bool ParseField(std::string_view line, RequestHead& head, bool& sawHost, bool& ifRange,
                std::optional<bool>& connectionKeep) {
    const size_t colon = line.find(':');
    // A line that starts with a blank would be a folded continuation of the field before it; it is
    // refused, not joined.
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t') return false;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (SameName(name, "Host")) {
        // The flag, not an empty head.host, marks the first field, so an empty first "Host" is not
        // replaced by a later one.
        if (!sawHost) head.host = value;
        sawHost = true;
    } else if (SameName(name, "Range")) {
        head.range = value;
    } else if (SameName(name, "If-Range")) {
        ifRange = true;
    } else if (SameName(name, "Connection")) {
        if (SameName(value, "close")) connectionKeep = false;
        else if (SameName(value, "keep-alive")) connectionKeep = true;
    } else if (SameName(name, "Content-Length")) {
        // Once set, this stays set: a later "Content-Length: 0" cannot undo an earlier length or a
        // transfer encoding.
        head.hasBody = head.hasBody || value != "0";
    } else if (SameName(name, "Transfer-Encoding")) {
        head.hasBody = true;
    }
    return true;
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign or leading blank for an unsigned value and reports overflow; the
    // end check refuses trailing text such as "12x".
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

HeadStatus ParseRequestHead(std::string_view bytes, RequestHead& head, std::size_t& consumed) {
    std::string_view rest = bytes;
    // Blank lines before a request are allowed and skipped.
    std::optional<std::string_view> line;
    while ((line = NextLine(rest)) && line->empty()) {
    }
    if (!line) return HeadStatus::Incomplete;
    // From here on head is overwritten even when the result is Incomplete or Malformed, so its
    // fields count only after Complete; consumed is set only then.
    head = RequestHead{};
    bool http10 = false, sawHost = false, ifRange = false;
    std::optional<bool> connectionKeep;
    if (!ParseRequestLine(*line, head, http10)) return HeadStatus::Malformed;
    for (;;) {
        line = NextLine(rest);
        if (!line) return HeadStatus::Incomplete;
        if (line->empty()) break;
        if (!ParseField(*line, head, sawHost, ifRange, connectionKeep)) return HeadStatus::Malformed;
    }
    // Without validators of ours, no "If-Range" can match: the whole file is the answer.
    if (ifRange) head.range.clear();
    head.keepAlive = connectionKeep.value_or(!http10);
    // Skipped blank lines count too: "\r\nGET / HTTP/1.1\r\n\r\n" gives 20, and the next request
    // starts at that offset.
    consumed = bytes.size() - rest.size();
    return HeadStatus::Complete;
}

RangeStatus ResolveRange(std::string_view value, std::uint64_t size, ByteRange& range) {
    constexpr std::string_view kUnit = "bytes=";
    if (value.substr(0, kUnit.size()) != kUnit) return RangeStatus::Whole;
    const std::string_view bounds = Trim(value.substr(kUnit.size()));
    const size_t dash = bounds.find('-');
    if (dash == std::string_view::npos || bounds.find(',') != std::string_view::npos) return RangeStatus::Whole;
    std::uint64_t first = 0, last = 0;
    const std::string_view from = bounds.substr(0, dash), to = bounds.substr(dash + 1);
    if (from.empty()) {  // the last `to` bytes
        if (!ParseNumber(to, last)) return RangeStatus::Whole;
        if (last == 0 || size == 0) return RangeStatus::Unsatisfiable;
        // For "bytes=-500", a file of 1000 bytes gives first 500 and length 500, and one of 200
        // bytes gives first 0 and length 200.
        range.length = last < size ? last : size;
        range.first = size - range.length;
        return RangeStatus::Part;
    }
    if (!ParseNumber(from, first)) return RangeStatus::Whole;
    if (to.empty()) last = size ? size - 1 : 0;
    else if (!ParseNumber(to, last) || last < first) return RangeStatus::Whole;
    // Must come before the clamp and the subtraction: with size 0, size - 1 would wrap, and
    // "bytes=2000-" on 1000 bytes has last 999, below first.
    if (first >= size) return RangeStatus::Unsatisfiable;
    // "bytes=900-1999" on 1000 bytes becomes first 900, length 100.
    if (last >= size) last = size - 1;
    range.first = first;
    range.length = last - first + 1;
    return RangeStatus::Part;
}

}  // namespace penvara::platform
