#include "update/RunWhileServingEvents.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/EventPump.h"

namespace vkr {

void RunWhileServingEvents(EventPump& pump, const std::function<void()>& work, const std::function<void()>& onTick,
                           int tickMs) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    // Serving events never waits here, so the sleep between ticks is the only
    // wait: it ends early when the work does.
    std::unique_lock lock(mutex);
    while (!done) {
        lock.unlock();
        pump.ServePendingEvents(0);
        if (onTick) onTick();
        lock.lock();
        finished.wait_for(lock, std::chrono::milliseconds(tickMs), [&] { return done; });
    }
    lock.unlock();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vkr
