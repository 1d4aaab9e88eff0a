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

// Addresses and names are kept apart, so a name that looks like an address counts for itself.
std::string AddressKey(const std::string& address) { return "a " + address; }
std::string NameKey(const std::string& username) { return "u " + username; }

}  // namespace

int LoginThrottle::WaitSeconds(const std::string& key, Clock::time_point now) const {
    auto it = records_.find(key);
    if (it == records_.end()) return 0;
    const auto left = it->second.last + WaitAfter(it->second.failures) - now;
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

int LoginThrottle::Reserve(const std::string& address, const std::string& username, Clock::time_point now) {
    std::lock_guard lock(mu_);
    ForgetOld(now);
    const std::string keys[] = {AddressKey(address), NameKey(username)};
    const int wait = std::max(WaitSeconds(keys[0], now), WaitSeconds(keys[1], now));
    if (wait > 0) return wait;
    for (const std::string& key : keys) {
        Record& r = records_[key];
        ++r.failures;
        r.last = now;
    }
    return 0;
}

void LoginThrottle::Failed(const std::string& address, const std::string& username, Clock::time_point now) {
    std::lock_guard lock(mu_);
    for (const std::string& key : {AddressKey(address), NameKey(username)}) {
        auto it = records_.find(key);
        if (it != records_.end()) it->second.last = std::max(it->second.last, now);
    }
}

void LoginThrottle::Succeeded(const std::string& address, const std::string& username) {
    std::lock_guard lock(mu_);
    records_.erase(AddressKey(address));
    records_.erase(NameKey(username));
}

void LoginThrottle::Withdrawn(const std::string& address, const std::string& username) {
    std::lock_guard lock(mu_);
    for (const std::string& key : {AddressKey(address), NameKey(username)}) {
        auto it = records_.find(key);
        if (it != records_.end() && --it->second.failures <= 0) records_.erase(it);
    }
}

void LoginThrottle::ForgetOld(Clock::time_point now) {
    std::erase_if(records_, [now](const auto& entry) { return now - entry.second.last > kMemory; });
}

}  // namespace penvara::notes
