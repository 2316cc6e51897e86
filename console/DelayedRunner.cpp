/*
 * Holds at most one pending action together with its due tick. Schedule replaces both and wakes
 * the worker, which sleeps until the due tick, runs the action with the mutex released, and then
 * loops.
 */
#include "console/DelayedRunner.h"

#include <chrono>

#include "platform/Clock.h"

namespace vkr {

DelayedRunner::DelayedRunner() : worker_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

DelayedRunner::~DelayedRunner() {
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
}

void DelayedRunner::Schedule(int delayMs, Action action) {
    {
        std::lock_guard lock(mutex_);
        // A negative delay counts as zero, so the action runs as soon as the worker wakes.
        dueAt_ = Now() + static_cast<std::uint64_t>(delayMs < 0 ? 0 : delayMs);
        action_ = std::move(action);
    }
    changed_.notify_all();
}

std::uint64_t DelayedRunner::Now() const { return TickCount(); }

void DelayedRunner::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!dueAt_) {
            changed_.wait(lock, stop, [this] { return dueAt_.has_value(); });
            continue;
        }
        const std::uint64_t now = Now();
        if (now < *dueAt_) {
            const std::uint64_t due = *dueAt_;
            // Wakes early when Schedule sets a different due tick, and the loop then works out the
            // wait again.
            changed_.wait_for(lock, stop, std::chrono::milliseconds(due - now), [this, due] { return dueAt_ != due; });
            continue;
        }
        Action action = std::move(action_);
        dueAt_.reset();
        // The mutex is released during the action so Schedule can set the next one, which runs
        // after this one returns.
        lock.unlock();
        if (action) action(stop);
        lock.lock();
    }
}

}  // namespace vkr
