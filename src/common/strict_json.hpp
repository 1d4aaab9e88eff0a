#pragma once
// Reading a JSON value into a C++ value only when it is exactly of that type: no numbers from strings,
// no integers from fractions or from values past the 64-bit range. Shared by the settings reader and
// the bridge's argument conversion.
#include <cstdint>
#include <limits>
#include <string>

namespace penvara {

template <class J>
bool ReadStrict(const J& j, std::string& out) {
    if (!j.is_string()) return false;
    out = j.template get<std::string>();
    return true;
}

template <class J>
bool ReadStrict(const J& j, std::int64_t& out) {
    if (j.is_number_unsigned()) {
        const auto v = j.template get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(v);
        return true;
    }
    if (!j.is_number_integer()) return false;
    out = j.template get<std::int64_t>();
    return true;
}

template <class J>
bool ReadStrict(const J& j, bool& out) {
    if (!j.is_boolean()) return false;
    out = j.template get<bool>();
    return true;
}

}  // namespace penvara
