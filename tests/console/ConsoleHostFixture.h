#pragma once
// What the console host tests share: recording fakes of the three GUI
// interfaces, and a temporary run directory with a "java" of the test's
// choosing on PATH (the Mirai stand-in, or a small script).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/ConsoleHost.h"
#include "console/ConsolePaneModel.h"
#include "console/ConsoleView.h"
#include "log/LogWriter.h"
#include "platform/DialogService.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/ProcessList.h"
#include "platform/RunDirectory.h"
#include "tests/common/FakeServices.h"
#include "tests/common/FreePort.h"
#include "tests/common/TempDir.h"
#include "tests/common/TextFiles.h"

namespace vkr::fixture {

class RecordingView : public ConsoleView {
public:
    void SetCommandBoxEnabled(bool enabled) override {
        std::lock_guard lock(mutex_);
        states_.push_back(enabled);
    }
    std::vector<bool> States() const {
        std::lock_guard lock(mutex_);
        return states_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<bool> states_;
};

using test::ReadText;
using test::ShownMessage;
using test::WriteText;

inline std::filesystem::path SettingsFile(const std::filesystem::path& runDir) {
    return runDir / "config" / "net.mamoe.mirai-api-http" / "setting.yml";
}

inline std::string SettingsText(int port, const std::string& key) {
    return "cors:\n  - '*'\nhost: 127.0.0.1\nport: " + std::to_string(port) + "\nauthKey: " + key +
           "\ncacheSize: 4096\nenableWebsocket: false\n";
}

// Live processes named "java" working in folder.
inline std::vector<int> JavaProcessesIn(const std::filesystem::path& folder) {
    std::vector<int> found;
    for (const ProcessEntry& entry : ListProcesses()) {
        if (entry.name != "java") continue;
        std::optional<std::filesystem::path> cwd = ProcessWorkingDirectory(entry.pid);
        std::error_code error;
        if (cwd && std::filesystem::equivalent(*cwd, folder, error)) found.push_back(entry.pid);
    }
    return found;
}

// A run directory with MConfig and Log, where Mirai is started, and a bin
// folder put in front of PATH for the "java" the test installs.
class ConsoleHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        binDir_ = runRoot_.path() / "bin";
        std::filesystem::create_directories(runDir_ / "MConfig");
        std::filesystem::create_directories(runDir_ / "Log");
        std::filesystem::create_directories(runDir_ / "libs");
        std::filesystem::create_directories(binDir_);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (binDir_.string() + ":" + savedPath_).c_str(), 1);
        log_ = std::make_unique<LogWriter>(runDir_);
        host_ = std::make_unique<ConsoleHost>(pipe_, serverInfo_, Services());
    }

    void TearDown() override {
        if (host_) host_->Stop();
        host_.reset();
        setenv("PATH", savedPath_.c_str(), 1);
    }

    ConsoleServices Services() { return ConsoleServices{pane_, view_, dialogs_, pump_, *log_, runDirectory_}; }

    // The stand-in, reached as "java" through a symlink (so its process name is "java").
    bool InstallStandin() {
#ifdef VKR_STANDIN_PATH
        std::error_code error;
        std::filesystem::create_symlink(VKR_STANDIN_PATH, binDir_ / "java", error);
        return !error;
#else
        return false;
#endif
    }

    // A shell script named "java".
    void InstallJavaScript(const std::string& body) {
        WriteText(binDir_ / "java", "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(binDir_ / "java", std::filesystem::perms::owner_all);
    }

    std::string TodaysLog() const {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return ReadText(log_->DayFile(local));
    }

    // Blocks until the pane holds needle, at most timeoutMs; every pane change
    // wakes the wait, so nothing polls. (The pane is searched without holding
    // the wait's lock, which the watcher takes inside the pane's lock.)
    bool WaitForPane(const std::string& needle, int timeoutMs) {
        std::mutex mutex;
        std::condition_variable changed;
        uint64_t changes = 0;
        int id = pane_.AddWatcher([&](const PaneChange&) {
            {
                std::lock_guard lock(mutex);
                ++changes;
            }
            changed.notify_all();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool found = false;
        while (true) {
            uint64_t seen;
            {
                std::lock_guard lock(mutex);
                seen = changes;
            }
            found = pane_.Find(needle) != std::string::npos;
            if (found) break;
            std::unique_lock lock(mutex);
            if (!changed.wait_until(lock, deadline, [&] { return changes != seen; })) break;
        }
        pane_.RemoveWatcher(id);
        return found;
    }

    test::TempDir runRoot_;
    std::filesystem::path runDir_ = runRoot_.path() / "run";
    RunDirectory runDirectory_{runDir_};
    std::filesystem::path binDir_;
    std::string savedPath_;
    ConsolePaneModel pane_;
    RecordingView view_;
    test::RecordingDialogs dialogs_;
    test::SleepingPump pump_;
    std::unique_ptr<LogWriter> log_;
    ConsolePipe pipe_;
    ServerInfo serverInfo_;
    std::unique_ptr<ConsoleHost> host_;
};

}  // namespace vkr::fixture
