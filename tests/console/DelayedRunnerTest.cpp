/*
 * Tests DelayedRunner, which runs one action after a delay in milliseconds and passes it a
 * std::stop_token. RunLog hands out actions that record their name under a mutex and wake waiters,
 * so tests block on a condition variable instead of sleeping. The tests show that scheduling again
 * replaces an action that is still waiting. They also show that destroying the runner ends a
 * pending wait without running its action, and requests stop on an action already running.
 */
#include "console/DelayedRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vkr {
namespace {

// Records which actions ran; waits for them without polling.
class RunLog {
public:
    RestartScheduler::Action Entry(std::string name) {
        // The action captures this, so the RunLog must outlive any runner that may still call it;
        // each test declares the log before its runner.
        return [this, name](std::stop_token) {
            {
                std::lock_guard lock(mutex_);
                ran_.push_back(name);
            }
            changed_.notify_all();
        };
    }
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex_);
        // Gives up after 20 seconds, so a lost action fails the test instead of hanging it.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return ran_.size() >= count; });
    }
    std::vector<std::string> Ran() {
        std::lock_guard lock(mutex_);
        return ran_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> ran_;
};

TEST(DelayedRunner, ANewActionReplacesOneThatStillWaits) {
    RunLog log;
    DelayedRunner runner;
    runner.Schedule(60 * 60 * 1000, log.Entry("in an hour"));
    // The zero-delay action replaces the hour-long one, so "in an hour" never reaches the log.
    runner.Schedule(0, log.Entry("now"));
    ASSERT_TRUE(log.WaitFor(1));
    runner.Schedule(0, log.Entry("again"));
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_EQ(log.Ran(), (std::vector<std::string>{"now", "again"}));
}

TEST(DelayedRunner, DestroyingItEndsAWaitAndStopsARunningAction) {
    RunLog log;
    std::mutex mutex;
    std::condition_variable_any started;
    bool running = false;
    bool stopSeen = false;
    {
        DelayedRunner waiting;
        // The runner is destroyed while this action waits; the empty log checked at the end shows
        // it never ran.
        waiting.Schedule(60 * 60 * 1000, log.Entry("never"));
    }
    {
        DelayedRunner runner;
        runner.Schedule(0, [&](std::stop_token stop) {
            std::unique_lock lock(mutex);
            running = true;
            started.notify_all();
            // Waits until the runner is destroyed: only its stop token ends this.
            started.wait(lock, stop, [] { return false; });
            stopSeen = stop.stop_requested();
        });
        std::unique_lock lock(mutex);
        // Waits until the action is inside its wait, so the runner is destroyed while the action
        // runs and not before it starts.
        started.wait(lock, [&] { return running; });
    }
    EXPECT_TRUE(stopSeen);
    EXPECT_TRUE(log.Ran().empty());
}

}  // namespace
}  // namespace vkr
