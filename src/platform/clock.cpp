#include "platform/clock.hpp"

namespace penvara::platform {

std::string FormatLocalTime(std::time_t t, const char* layout) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, layout, &tm);
    return std::string(buf, n);
}

}  // namespace penvara::platform
