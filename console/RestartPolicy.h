#pragma once
// When to launch a Mirai that ended by itself again: after 5 s, then 10, 20 …
// up to 5 minutes; after 5 restarts within 10 minutes, no more. A run of 10
// minutes without a restart starts the backoff afresh.
#include <cstdint>
#include <deque>
#include <optional>

namespace vkr {

class RestartPolicy {
public:
    static constexpr int kFirstDelayMs = 5000;
    static constexpr int kLongestDelayMs = 5 * 60 * 1000;
    static constexpr int kMostRestarts = 5;
    static constexpr std::uint64_t kWindowMs = 10 * 60 * 1000;

    // Mirai ended at nowMs (a monotonic clock): the delay before the next
    // launch, counted as a restart, or std::nullopt when it is time to give up.
    std::optional<int> NextDelay(std::uint64_t nowMs);

private:
    std::deque<std::uint64_t> restarts_;  // within the window, oldest first
    int streak_ = 0;                      // restarts since the backoff began
};

}  // namespace vkr
