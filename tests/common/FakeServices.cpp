/*
 * Recording dialog service and two event pumps; the dialog stores under a mutex so tests can read
 * Messages and Clipboard from any thread, and each pump counts its calls.
 */
#include "tests/common/FakeServices.h"

#include <chrono>
#include <thread>

namespace vkr::test {

void RecordingDialogs::ShowMessage(const std::string& text, const std::string& title) {
    // onShow runs before the lock is taken, so it may call Messages without deadlock, and the
    // message is recorded only after it returns.
    if (onShow) onShow();
    std::lock_guard lock(mutex_);
    messages_.push_back({text, title});
}

void RecordingDialogs::SetClipboardText(const std::string& text) {
    std::lock_guard lock(mutex_);
    clipboard_.push_back(text);
}

std::vector<ShownMessage> RecordingDialogs::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> RecordingDialogs::Clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

void RecordingDialogs::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    clipboard_.clear();
}

void CountingPump::ServePendingEvents(int) {
    ++calls_;
    if (onServe) onServe();
}

void SleepingPump::ServePendingEvents(int maxWaitMs) {
    ++calls_;
    std::this_thread::sleep_for(std::chrono::milliseconds(maxWaitMs));
}

}  // namespace vkr::test
