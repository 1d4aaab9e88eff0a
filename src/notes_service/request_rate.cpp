#include "notes_service/request_rate.hpp"

#include <algorithm>

namespace penvara::notes {

int RequestRate::Take(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mu_);
    std::erase_if(full_, [now](const auto& entry) { return entry.second <= now; });
    Clock::time_point& full = full_.try_emplace(address, now).first->second;
    const Clock::time_point next = std::max(full, now) + every_;
    // The budget is spent when taking one more would put "full again" beyond a whole burst from now.
    if (next - now > every_ * burst_) {
        const auto wait = next - now - every_ * burst_;
        return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(wait).count());
    }
    full = next;
    return 0;
}

}  // namespace penvara::notes
