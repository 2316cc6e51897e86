/*
 * Runs one background loop per Start. The loop waits briefly for output, moves all waiting text
 * from the pipe into the pane, and stops when the child has ended or a stop is requested.
 * controlMutex_ serialises Start and Stop, while stateMutex_ and the ended_ condition pass the
 * reading flag to IsReading and WaitUntilEnded.
 */
#include "console/ConsoleReader.h"

#include <chrono>
#include <system_error>

#include "console/ConsolePaneModel.h"
#include "console/ConsolePipe.h"

namespace vkr {
namespace {

// Longest wait for output between two looks at the stop request.
constexpr int kWaitMs = 50;

}  // namespace

ConsoleReader::ConsoleReader(ConsolePipe& pipe, ConsolePaneModel& pane) : pipe_(pipe), pane_(pane) {}

ConsoleReader::~ConsoleReader() { Stop(); }

void ConsoleReader::Start() {
    std::lock_guard control(controlMutex_);
    if (thread_.joinable()) {
        // The old thread is joined before stopRequested_ is cleared; clearing it first would let
        // the old loop keep running.
        stopRequested_ = true;
        thread_.join();
    }
    stopRequested_ = false;
    {
        std::lock_guard lock(stateMutex_);
        // reading_ is set before the thread exists, so a WaitUntilEnded called right after Start
        // does not return at once.
        reading_ = true;
    }
    try {
        thread_ = std::thread(&ConsoleReader::Run, this);
    } catch (const std::system_error&) {
        // If no thread could be created, reading_ is cleared and waiters are woken instead of
        // blocking for their whole timeout.
        MarkEnded();
    }
}

void ConsoleReader::Stop() {
    std::lock_guard control(controlMutex_);
    if (thread_.joinable()) {
        stopRequested_ = true;
        thread_.join();
    }
}

bool ConsoleReader::IsReading() const {
    std::lock_guard lock(stateMutex_);
    return reading_;
}

bool ConsoleReader::WaitUntilEnded(int timeoutMs) const {
    std::unique_lock lock(stateMutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !reading_; });
}

void ConsoleReader::Run() {
    while (!stopRequested_) {
        pipe_.WaitForOutput(kWaitMs);
        // The result of the wait is not checked. After a timeout ReadAvailableText returns empty,
        // and AppendOutput ignores empty chunks.
        pane_.AppendOutput(pipe_.ReadAvailableText());
        if (!pipe_.IsRunning()) {
            // The child's last words were written before it ended: show them too.
            while (pipe_.BytesWaiting() > 0 && !stopRequested_) {
                pane_.AppendOutput(pipe_.ReadAvailableText());
            }
            break;
        }
    }
    MarkEnded();
}

void ConsoleReader::MarkEnded() {
    std::lock_guard lock(stateMutex_);
    reading_ = false;
    ended_.notify_all();
}

}  // namespace vkr
