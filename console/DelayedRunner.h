#pragma once
// The real restart scheduler: one worker thread that sleeps until the waiting
// action is due (or a new one replaces it) and runs it. Destroying it stops
// the wait and a running action (through its stop token) and joins the thread.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "console/RestartScheduler.h"

namespace vkr {

class DelayedRunner : public RestartScheduler {
public:
    DelayedRunner();
    ~DelayedRunner() override;
    DelayedRunner(const DelayedRunner&) = delete;
    DelayedRunner& operator=(const DelayedRunner&) = delete;

    void Schedule(int delayMs, Action action) override;
    std::uint64_t Now() const override;

private:
    void Run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<std::uint64_t> dueAt_;
    Action action_;
    std::jthread worker_;  // last: it starts once the rest exists
};

}  // namespace vkr
