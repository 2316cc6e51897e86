#pragma once
// Starts, watches and stops Mirai Console behind the console pipe, and reads
// the HTTP API's address, port and key from its output into ServerInfo.
//
// A launch observer (the program settings' launch routine) is told before
// Mirai starts, once it has started, when the launch ends, and when Mirai ends
// without a stop; an exit watcher thread per launch notices that end.
//
// Launch and Stop may run on the UI thread or on the key-rewrite thread; they
// are serialised (a Stop on the UI thread waits for a launch running on the
// other thread, which ends its wait early when that thread is asked to stop).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "console/ConsolePaneModel.h"
#include "console/ConsolePipe.h"
#include "console/ConsoleReader.h"
#include "console/ConsoleServices.h"
#include "console/LaunchObserver.h"
#include "console/MarkerWatch.h"
#include "console/ServerInfo.h"
#include "console/ServerInfoScanner.h"

namespace vkr {

class ConsoleHost {
public:
    // The POSIX launch line: exec replaces the shell, so once Mirai ends no
    // typed line is run as a shell command; the " #" puts the "\r" that
    // WriteLine adds into a comment instead of the class name.
    static constexpr const char* kLaunchScript =
        "exec java -cp \"./libs/*\" net.mamoe.mirai.console.terminal.MiraiConsoleTerminalLoader #";
    static constexpr const char* kInterpreter = "/bin/sh";
    static constexpr int kStartupWaitMs = 3000;
    // Mirai's own word that it is up; the start-up commands follow it.
    static constexpr const char* kStartedMarker = "mirai-console started successfully";

    // shutdownCore: the API client's Shutdown, run first by every stop; may be empty.
    ConsoleHost(ConsolePipe& pipe, ServerInfo& serverInfo, ConsoleServices services,
                std::function<void()> shutdownCore = {});
    ~ConsoleHost();  // stops the reader; the pipe's child is left to the close steps
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    // The launch sequence. A Mirai still running from an earlier launch is
    // stopped first. stop: on a worker thread, ends the 3000 ms wait early when
    // requested (the UI thread passes none and serves window events instead).
    void Launch(std::stop_token stop = {});
    // The stop sequence: the core's Shutdown, the reader, the pipe, each
    // followed by its NOTICE line. Harmless when nothing runs.
    void Stop();

    // Writes a typed line to Mirai's standard input ("\r\n" added); false
    // when nothing runs to receive it, or when the line holds CR or LF (Mirai
    // would take it for several commands).
    bool SendLine(std::string line);

    // The observer of every following launch; nullptr for none. Once this
    // returns, the previous observer is not called any more.
    void SetObserver(LaunchObserver* observer);
    // Launches again for a Mirai that ended by itself, unless a launch or a
    // stop came in between (run as handed to LaunchObserver::MiraiEnded).
    // True when it launched.
    bool Relaunch(std::uint64_t run, std::stop_token stop);

    ServerAddress Server() const { return serverInfo_.Get(); }

private:
    struct LaunchProgress {
        bool started = false;  // Mirai printed its started line
        bool ended = false;    // Mirai's output ended with Mirai
    };

    void WaitForMirai(const std::stop_token& stop);
    LaunchProgress Progress();
    void SleepUntilProgress(const std::stop_token& stop, int milliseconds, bool startReported);
    template <typename Call>
    void Tell(Call call);
    bool ReadServerInformation();
    void WatchForExit();
    void EndWatching();
    void WarnOnBindFailure(const std::stop_token& stop);
    void WatchOutput();
    void StopWatchingOutput();
    void OnPaneChange(const PaneChange& change);
    void WatchForStartedLine(const std::string& text);
    void PublishLateValues();

    ConsolePipe& pipe_;
    ServerInfo& serverInfo_;
    ConsoleServices services_;
    std::function<void()> shutdownCore_;
    ConsoleReader reader_;
    std::recursive_mutex sequenceMutex_;  // Launch and Stop, which may nest on the UI thread
    bool launched_ = false;
    std::uint64_t run_ = 0;  // changes with every launch and stop

    std::mutex observerMutex_;  // held while the observer is called
    LaunchObserver* observer_ = nullptr;

    // The current run's exit watcher: wakes when the reader ends, and tells
    // the observer when Mirai ended without a stop.
    std::jthread exitWatcher_;
    std::atomic<bool> stopping_ = false;

    // What the launch wait waits for besides its deadline.
    std::mutex progressMutex_;
    std::condition_variable_any progressChanged_;
    MarkerWatch startedWatch_{kStartedMarker};
    bool miraiEnded_ = false;

    // Output watched since the current launch, for values that arrive after
    // the wait. Locked inside the pane's lock (watcher), never the reverse.
    std::mutex lateMutex_;
    ServerInfoScanner scanner_;
    bool waitingForLateValues_ = false;
    int watcherId_ = 0;
};

}  // namespace vkr
