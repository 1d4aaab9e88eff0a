/*
 * Formats the current UTC time from a single clock reading, so the seconds and the milliseconds
 * cannot disagree.
 */
#include "notes_service/time_stamp.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace penvara::notes {

std::string NowIso() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // 1714552200005 ms splits into 1714552200 s and 5 ms, giving "2024-05-01T08:30:00.005Z".
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms % 1000));
    return buf;
}

}  // namespace penvara::notes
