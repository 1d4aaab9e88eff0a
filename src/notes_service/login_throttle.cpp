#include "notes_service/login_throttle.hpp"

#include <algorithm>

namespace penvara::notes {
namespace {

constexpr int kFreeFailures = 5;
constexpr std::chrono::seconds kLongestWait{60};
constexpr std::chrono::minutes kMemory{15};

std::chrono::milliseconds WaitAfter(int failures) {
    if (failures < kFreeFailures) return std::chrono::milliseconds{0};
    const int doublings = std::min(failures - kFreeFailures, 6);
    return std::min<std::chrono::milliseconds>(std::chrono::seconds{1 << doublings}, kLongestWait);
}

std::int64_t Ms(LoginThrottle::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Addresses and names are kept apart, so a name that looks like an address counts for itself.
std::vector<std::string> Keys(const std::string& address, const std::string& username) {
    return {"a " + address, "u " + username};
}

}  // namespace

int LoginThrottle::Reserve(const std::string& address, const std::string& username, Clock::time_point now) {
    const std::int64_t nowMs = Ms(now);
    return store_.ReserveLogin(Keys(address, username), nowMs, Ms(now - kMemory), [nowMs](const FailedLogins& f) {
        // `now` was read before the lock, so an attempt counted meanwhile may carry a later time: a
        // free attempt is free whatever the times say.
        if (f.failures < kFreeFailures) return 0;
        const std::int64_t left = f.lastMs + WaitAfter(f.failures).count() - nowMs;
        return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
    });
}

void LoginThrottle::Failed(const std::string& address, const std::string& username, Clock::time_point now) {
    store_.LoginFailed(Keys(address, username), Ms(now));
}

void LoginThrottle::Succeeded(const std::string& address, const std::string& username) {
    store_.ForgetLogins(Keys(address, username));
}

void LoginThrottle::Withdrawn(const std::string& address, const std::string& username) {
    store_.LoginWithdrawn(Keys(address, username));
}

}  // namespace penvara::notes
