#pragma once
// Local-time texts in the few fixed layouts the program writes.
#include <ctime>
#include <string>

namespace penvara::platform {

// strftime on the local time of `t`.
std::string FormatLocalTime(std::time_t t, const char* layout);
inline std::string NowLocal(const char* layout) { return FormatLocalTime(std::time(nullptr), layout); }

}  // namespace penvara::platform

namespace penvara::platform {

// Local time as RFC 3339 with whole seconds: "2024-05-01T09:30:00+02:00", or "...Z" at offset zero.
std::string Rfc3339Local(std::time_t t);

}  // namespace penvara::platform
