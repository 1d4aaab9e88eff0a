#pragma once
// A budget of requests per address: `burst` at once, then one more each `every`. Unused budget is not
// kept beyond the burst, and an address that has filled its budget again is forgotten.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace penvara::notes {

class RequestRate {
public:
    using Clock = std::chrono::steady_clock;

    RequestRate(int burst, Clock::duration every) : burst_(burst), every_(every) {}
    // 0 when the address may make a request now (and it is counted), else whole seconds to wait.
    int Take(const std::string& address, Clock::time_point now);

private:
    const int burst_;
    const Clock::duration every_;
    std::mutex mu_;
    // When each address's budget is full again; one request moves it `every_` further.
    std::unordered_map<std::string, Clock::time_point> full_;
};

}  // namespace penvara::notes
