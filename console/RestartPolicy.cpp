#include "console/RestartPolicy.h"

#include <algorithm>

namespace vkr {

std::optional<int> RestartPolicy::NextDelay(std::uint64_t nowMs) {
    while (!restarts_.empty() && nowMs - restarts_.front() >= kWindowMs) restarts_.pop_front();
    if (restarts_.size() >= static_cast<size_t>(kMostRestarts)) return std::nullopt;
    if (restarts_.empty()) streak_ = 0;
    // Doubling stops at the cap long before the shift could overflow.
    const int delay = streak_ >= 7 ? kLongestDelayMs : std::min(kFirstDelayMs << streak_, kLongestDelayMs);
    ++streak_;
    restarts_.push_back(nowMs);
    return delay;
}

}  // namespace vkr
