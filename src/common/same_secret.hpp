#pragma once
#include <string_view>

namespace penvara {

// Compares two secrets in time that depends only on their length, never on where they differ.
inline bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace penvara
