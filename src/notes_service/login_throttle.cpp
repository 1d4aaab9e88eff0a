#include "notes_service/login_throttle.hpp"

#include <algorithm>

namespace penvara::notes {
namespace {

constexpr int kFreeFailures = 5;
constexpr std::chrono::seconds kLongestWait{60};
constexpr std::chrono::minutes kMemory{15};

std::chrono::seconds WaitAfter(int failures) {
    if (failures < kFreeFailures) return std::chrono::seconds{0};
    const int doublings = std::min(failures - kFreeFailures, 6);
    return std::min(std::chrono::seconds{1 << doublings}, kLongestWait);
}

}  // namespace

int LoginThrottle::WaitSeconds(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mu_);
    auto it = records_.find(address);
    if (it == records_.end()) return 0;
    const auto left = it->second.last + WaitAfter(it->second.failures) - now;
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

void LoginThrottle::Failed(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mu_);
    ForgetOld(now);
    Record& r = records_[address];
    ++r.failures;
    r.last = now;
}

void LoginThrottle::Succeeded(const std::string& address) {
    std::lock_guard lock(mu_);
    records_.erase(address);
}

void LoginThrottle::ForgetOld(Clock::time_point now) {
    std::erase_if(records_, [now](const auto& entry) { return now - entry.second.last > kMemory; });
}

}  // namespace penvara::notes
