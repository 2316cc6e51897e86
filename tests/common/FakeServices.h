#pragma once
// Recording stand-ins for the dialog service and event pumps, safe to call
// from any thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DialogService.h"
#include "platform/EventPump.h"

namespace vkr::test {

struct ShownMessage {
    std::string text;
    std::string title;
    bool operator==(const ShownMessage&) const = default;
};

class RecordingDialogs : public DialogService {
public:
    void ShowMessage(const std::string& text, const std::string& title) override;
    void SetClipboardText(const std::string& text) override;
    std::vector<ShownMessage> Messages() const;
    std::vector<std::string> Clipboard() const;
    void Clear();

    std::function<void()> onShow;  // runs while the box would be open

private:
    mutable std::mutex mutex_;
    std::vector<ShownMessage> messages_;
    std::vector<std::string> clipboard_;
};

// Returns at once; counts the calls and runs onServe on each.
class CountingPump : public EventPump {
public:
    void ServePendingEvents(int maxWaitMs) override;
    int Calls() const { return calls_; }

    std::function<void()> onServe;

private:
    std::atomic<int> calls_ = 0;
};

// A thread without windows: nothing to serve, so it waits the time given.
class SleepingPump : public EventPump {
public:
    void ServePendingEvents(int maxWaitMs) override;
    int Calls() const { return calls_; }

private:
    std::atomic<int> calls_ = 0;
};

}  // namespace vkr::test
