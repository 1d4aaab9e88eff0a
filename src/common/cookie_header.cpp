/*
 * Cuts a Cookie header at its semicolons and collects the values of exactly matching names, as
 * views into the caller's text, which must outlive them.
 */
#include "common/cookie_header.hpp"

namespace penvara {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<std::string_view> CookieValues(std::string_view header, std::string_view name) {
    std::vector<std::string_view> values;
    while (!header.empty()) {
        const size_t end = header.find(';');
        const std::string_view pair = TrimBlanks(header.substr(0, end));
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        const size_t eq = pair.find('=');
        // Only the first "=" splits: "a=b=c" gives a the value "b=c". A piece without "=" is
        // skipped.
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) values.push_back(pair.substr(eq + 1));
    }
    return values;
}

}  // namespace penvara
