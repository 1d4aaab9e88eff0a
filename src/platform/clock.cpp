/*
 * Turns a time_t into local-time text with the reentrant localtime_r.
 */
#include "platform/clock.hpp"

#include <cstdio>

namespace penvara::platform {

std::string FormatLocalTime(std::time_t t, const char* layout) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, layout, &tm);
    // strftime returns 0 when the text does not fit, which gives an empty string here.
    return std::string(buf, n);
}

}  // namespace penvara::platform

namespace penvara::platform {

std::string Rfc3339Local(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out(buf, n);
    // Seconds east of UTC at that moment, daylight saving included. For -12600 the sign is taken
    // off first, then 3 hours and 210 % 60 = 30 minutes give "-03:30".
    long offset = tm.tm_gmtoff;
    if (offset == 0) return out + "Z";
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset / 3600, offset / 60 % 60);
    return out + buf;
}

}  // namespace penvara::platform
