#pragma once
// Values that another thread adds while a test waits for them: the test
// blocks until enough have arrived instead of sleeping.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vkr::test {

template <typename T>
class WaitableList {
public:
    void Add(T value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(std::move(value));
        }
        added_.notify_all();
    }

    // True once count values have arrived; false after patience (a bound for
    // a hung thread, not a timing claim).
    bool WaitForSize(size_t count, std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return added_.wait_for(lock, patience, [&] { return values_.size() >= count; });
    }

    std::vector<T> Values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable added_;
    std::vector<T> values_;
};

}  // namespace vkr::test
