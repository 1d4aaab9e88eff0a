#pragma once
// Local-time texts in the few fixed layouts the program writes.
#include <ctime>
#include <string>

namespace penvara::platform {

// strftime on the local time of `t`.
std::string FormatLocalTime(std::time_t t, const char* layout);
inline std::string NowLocal(const char* layout) { return FormatLocalTime(std::time(nullptr), layout); }

}  // namespace penvara::platform
