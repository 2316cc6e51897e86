#pragma once
// For tests of what a close does to work in progress: an event pump that
// "closes the program" (requests a stop) once a file appears, which the
// test's child writes when it has started; and a patient look at whether a
// process ended.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/EventPump.h"
#include "platform/FileSystem.h"

namespace vkr::test {

class ClosingPump : public EventPump {
public:
    explicit ClosingPump(std::filesystem::path startedFile) : startedFile_(std::move(startedFile)) {}
    void ServePendingEvents(int) override {
        if (PathExists(startedFile_)) closing.request_stop();
    }
    std::stop_source closing;

private:
    std::filesystem::path startedFile_;
};

// A shell snippet that writes its process id to file in one step, so the
// file never holds half an id.
inline std::string WritePidTo(const std::filesystem::path& file) {
    return "echo $$ > '" + file.string() + ".tmp'; mv '" + file.string() + ".tmp' '" + file.string() + "'";
}

// The process id written to file, as text; empty when there is none.
inline std::string PidIn(const std::filesystem::path& file) {
    std::string text = ReadWholeFile(file).value_or("");
    return text.substr(0, text.find('\n'));
}

// True once the process is gone or only a zombie waiting for its new parent;
// a killed process takes a moment to die, so this waits up to ten seconds.
inline bool ProcessEnds(int pid) {
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < patience) {
        const std::optional<std::string> stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
        if (!stat || stat->find(") Z") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace vkr::test
