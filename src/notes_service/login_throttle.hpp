#pragma once
// Slows down guessing: after a few failed logins from one address, each further attempt must wait
// twice as long as the one before (up to a minute) after the last failure. Failures are forgotten a
// quarter of an hour after the last one, and a successful login forgets them at once.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace penvara::notes {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // Whole seconds the address must still wait before its next attempt; 0 when it may try now.
    int WaitSeconds(const std::string& address, Clock::time_point now);
    void Failed(const std::string& address, Clock::time_point now);
    void Succeeded(const std::string& address);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
    };
    void ForgetOld(Clock::time_point now);

    std::mutex mu_;
    std::unordered_map<std::string, Record> records_;
};

}  // namespace penvara::notes
