/*
 * Works out how long a login must wait from failure counts held in the store, under one key per
 * address and one per account. An attempt reserves its address first and its account later, and is
 * then settled by a failure, a withdrawal or a success. The object holds no counts of its own.
 */
#include "notes_service/login_throttle.hpp"

#include <algorithm>

namespace penvara::notes {
namespace {

constexpr int kFreeFailures = 5;
constexpr std::chrono::seconds kLongestWait{60};
constexpr std::chrono::minutes kMemory{15};

// Needs at least kFreeFailures failures, since a smaller count would shift by a negative number. 5
// failures give 1 s, 6 give 2 s and 10 give 32 s; from 11 on, 64 s is cut to 60 s.
std::chrono::milliseconds WaitAfter(int failures) {
    const int doublings = std::min(failures - kFreeFailures, 6);
    return std::min<std::chrono::milliseconds>(std::chrono::seconds{1 << doublings}, kLongestWait);
}

std::int64_t Ms(LoginThrottle::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Addresses and names are kept apart, so a name that looks like an address counts for itself.
std::string AddressKey(const std::string& address) { return "a " + address; }
std::string AccountKey(const std::string& username) { return "u " + username; }

std::vector<std::string> Keys(const std::string& address, const std::string& username, bool accountCounted) {
    if (!accountCounted) return {AddressKey(address)};
    return {AddressKey(address), AccountKey(username)};
}

}  // namespace

int LoginThrottle::Reserve(const std::string& key, Clock::time_point now) {
    const std::int64_t nowMs = Ms(now);
    return store_.ReserveLogin(key, nowMs, Ms(now - kMemory), [nowMs](const FailedLogins& f) {
        // `now` was read before the lock, so an attempt counted meanwhile may carry a later time: a
        // free attempt is free whatever the times say.
        if (f.failures < kFreeFailures) return 0;
        // Rounded up to whole seconds, so a caller never retries too early: 7 failures mean 4000
        // ms, and 1500 ms after the last one 2500 ms are left, reported as 3.
        const std::int64_t left = f.lastMs + WaitAfter(f.failures).count() - nowMs;
        return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
    });
}

int LoginThrottle::ReserveAddress(const std::string& address, Clock::time_point now) {
    return Reserve(AddressKey(address), now);
}

void LoginThrottle::PictureCodeFailed(const std::string& address, Clock::time_point now) {
    store_.LoginFailed({AddressKey(address)}, Ms(now));
}

int LoginThrottle::ReserveAccount(const std::string& username, Clock::time_point now) {
    return Reserve(AccountKey(username), now);
}

void LoginThrottle::PasswordFailed(const std::string& address, const std::string& username, bool accountCounted,
                                   Clock::time_point now) {
    store_.LoginFailed(Keys(address, username, accountCounted), Ms(now));
}

// accountCounted must be true only if ReserveAccount returned 0, or a count this attempt never
// added would be given back.
void LoginThrottle::Withdrawn(const std::string& address, const std::string& username, bool accountCounted) {
    store_.LoginWithdrawn(Keys(address, username, accountCounted));
}

void LoginThrottle::Succeeded(const std::string& address, const std::string& username) {
    // The account is always included, even when it had to wait and this attempt was not counted
    // against it.
    store_.ForgetLogins(Keys(address, username, true));
}

}  // namespace penvara::notes
