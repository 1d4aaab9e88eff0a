#pragma once
// What the app hands to the system's browser: http and https addresses, nothing else.
#include <string_view>

namespace penvara::shell {

inline bool IsWebAddress(std::string_view url) {
    return url.substr(0, 7) == "http://" || url.substr(0, 8) == "https://";
}

}  // namespace penvara::shell
