/*
 * Decides whether one version text is later than another. Both texts are parsed into three numbers
 * and a list of prerelease identifiers, then compared part by part until a difference settles it.
 * If either text fails to parse there is no answer at all, so callers must tell nullopt from
 * false.
 */
#include "system/version_order.hpp"

#include <compare>
#include <cstdint>
#include <vector>

namespace penvara {
namespace {

struct Version {
    std::uint64_t core[3] = {};
    std::vector<std::string> prerelease;  // empty: a release
};

bool AllDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Dot-separated identifiers; empty ones are not allowed.
std::optional<std::vector<std::string>> Identifiers(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t dot = text.find('.', from);
        std::string part = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        // An empty part comes from a leading, doubled or trailing dot, so "1..2" fails here.
        if (part.empty() || part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                                std::string::npos)
            return std::nullopt;
        parts.push_back(part);
        if (dot == std::string::npos) return parts;
        from = dot + 1;
    }
}

std::optional<Version> Parse(const std::string& text) {
    // Build data is cut off first because it may hold a dash itself: "1.0.0+a-b" must not be read
    // as a prerelease.
    std::string rest = text.substr(0, text.find('+'));
    size_t dash = rest.find('-');
    auto core = Identifiers(rest.substr(0, dash));
    if (!core || core->size() != 3) return std::nullopt;
    Version v;
    for (int i = 0; i < 3; ++i) {
        const std::string& n = (*core)[i];
        // Eighteen digits always fit in 64 bits, so stoull below cannot throw; "01" is refused
        // while "0" passes.
        if (!AllDigits(n) || n.size() > 18 || (n.size() > 1 && n[0] == '0')) return std::nullopt;
        v.core[i] = std::stoull(n);
    }
    if (dash != std::string::npos) {
        auto pre = Identifiers(rest.substr(dash + 1));
        if (!pre) return std::nullopt;
        v.prerelease = std::move(*pre);
    }
    return v;
}

// Numeric identifiers compare as numbers and before alphanumeric ones, which compare as text.
std::strong_ordering CompareIdentifier(const std::string& a, const std::string& b) {
    bool na = AllDigits(a), nb = AllDigits(b);
    // Length decides first, putting 9 before 10 where text order would not, and no conversion
    // means no overflow.
    if (na && nb) return a.size() != b.size() ? a.size() <=> b.size() : a <=> b;
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

std::strong_ordering Compare(const Version& a, const Version& b) {
    for (int i = 0; i < 3; ++i)
        if (a.core[i] != b.core[i]) return a.core[i] <=> b.core[i];
    // A release follows its prereleases.
    if (a.prerelease.empty() != b.prerelease.empty())
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i)
        if (auto c = CompareIdentifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
    // All shared identifiers are equal here, so the longer list is later: "rc" comes before
    // "rc.1".
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace

std::optional<bool> IsNewerVersion(const std::string& candidate, const std::string& current) {
    auto a = Parse(candidate), b = Parse(current);
    if (!a || !b) return std::nullopt;
    return Compare(*a, *b) > 0;
}

}  // namespace penvara
