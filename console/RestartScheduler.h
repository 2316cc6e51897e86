#pragma once
// Runs one delayed action at a time on a thread of its own, and tells the
// time; the auto restart waits through it, so tests can count its delays
// with a clock of their own instead of sleeping.
#include <cstdint>
#include <functional>
#include <stop_token>

namespace vkr {

class RestartScheduler {
public:
    using Action = std::function<void(std::stop_token)>;

    virtual ~RestartScheduler() = default;
    // Runs action after delayMs, replacing an action that still waits. The
    // stop token is set when the scheduler is being destroyed.
    virtual void Schedule(int delayMs, Action action) = 0;
    // Milliseconds on a monotonic clock.
    virtual std::uint64_t Now() const = 0;
};

}  // namespace vkr
