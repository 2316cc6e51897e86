#include "console/ConsoleHost.h"

#include <chrono>
#include <condition_variable>
#include <limits>

#include "console/ConsolePaneModel.h"
#include "console/ConsoleView.h"
#include "log/LogWriter.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DialogService.h"
#include "platform/EventPump.h"
#include "platform/RunDirectory.h"

namespace vkr {
namespace {

constexpr const char* kCreatingLine = "\r\n[VKR]Creating Mirai Core as well as Velkorin-Core...";
constexpr const char* kLateAddressWarning =
    "\r\n[WARN]Mirai has not reported the HTTP API's address yet. VKR will pick it up as soon as it appears.";
// Message boxes speak Chinese; the source holds them as UTF-8.
const char* const kBindMessage = "HTTP-api运行异常，已存在运行的端口，疑似为多开\r\n输入vkr fixhttp尝试修复问题";
const char* const kBindTitle = "警告---无法运行";
constexpr const char* kBindLogLine = "E/Mirai HTTP API: java.net.BindException: Address already in use: bind";

// How long the exit watcher waits for the reader in one go; it just waits again.
constexpr int kWatchSliceMs = std::numeric_limits<int>::max();

}  // namespace

ConsoleHost::ConsoleHost(ConsolePipe& pipe, ServerInfo& serverInfo, ConsoleServices services,
                         std::function<void()> shutdownCore)
    : pipe_(pipe),
      serverInfo_(serverInfo),
      services_(services),
      shutdownCore_(std::move(shutdownCore)),
      reader_(pipe, services.pane) {}

ConsoleHost::~ConsoleHost() {
    EndWatching();
    StopWatchingOutput();
}

void ConsoleHost::Launch(std::stop_token stop) {
    std::lock_guard sequence(sequenceMutex_);
    if (launched_ && pipe_.IsRunning()) Stop();
    ++run_;
    services_.pane.Append(kCreatingLine);
    services_.view.SetCommandBoxEnabled(false);
    services_.log.Write("vkr started.");
    services_.log.Write("creating process...", LogLevel::Notice);
    EndWatching();  // a reader left from a Mirai that ended by itself
    // Emptied before anything starts, so the first occurrences found later
    // are this launch's; what the observer shows before the start stays.
    services_.pane.Replace("");
    Tell([](LaunchObserver& observer) { observer.BeforeStart(); });
    pipe_.Start(kInterpreter, services_.runDirectory.Folder());
    launched_ = true;
    WatchOutput();
    reader_.Start();
    WatchForExit();
    services_.pane.Append("\r\n[VKR]VKR Start...");
    services_.pane.Append(kCreatingLine);
    services_.log.Write("Loading Mirai");
    std::string script = kLaunchScript;
    pipe_.WriteLine(script);
    WaitForMirai(stop);
    const bool serverFound = ReadServerInformation();
    services_.pane.Append("\r\n[VKR]VKR started.Listening to the more command...");
    services_.pane.Append(
        "\r\n[VKR]VKR is aiming to build a more environment for developer to focus on their fuction and "
        "this program is just a tool.");
    WarnOnBindFailure(stop);
    if (!stop.stop_requested()) {
        Tell([serverFound](LaunchObserver& observer) { observer.LaunchFinished(serverFound); });
    }
    services_.view.SetCommandBoxEnabled(true);
}

void ConsoleHost::Stop() {
    std::lock_guard sequence(sequenceMutex_);
    if (shutdownCore_) {
        try {
            shutdownCore_();
        } catch (...) {
            // A failing core must not keep Mirai running; the stop goes on.
        }
    }
    services_.log.Write("Mirai Core has been closed", LogLevel::Notice);
    ++run_;
    EndWatching();
    StopWatchingOutput();
    services_.log.Write("VKR-Core has been closed", LogLevel::Notice);
    pipe_.Close();
    launched_ = false;
    services_.log.Write("pipe has been closed.", LogLevel::Notice);
}

bool ConsoleHost::SendLine(std::string line) {
    if (line.find_first_of("\r\n") != std::string::npos) return false;  // would be several commands
    return pipe_.WriteLine(line);
}

void ConsoleHost::SetObserver(LaunchObserver* observer) {
    std::lock_guard lock(observerMutex_);
    observer_ = observer;
}

bool ConsoleHost::Relaunch(std::uint64_t run, std::stop_token stop) {
    std::lock_guard sequence(sequenceMutex_);
    if (run != run_) return false;
    Launch(std::move(stop));
    return true;
}

template <typename Call>
void ConsoleHost::Tell(Call call) {
    std::lock_guard lock(observerMutex_);
    if (observer_ != nullptr) call(*observer_);
}

// Measured on the tick count; the UI thread keeps serving its window events
// meanwhile, a worker thread sleeps (and wakes early when asked to stop). The
// wait also ends when Mirai has ended: nothing more will come. Mirai's started
// line, or the end of the wait, lets the observer send its start-up commands.
void ConsoleHost::WaitForMirai(const std::stop_token& stop) {
    const uint64_t start = TickCount();
    bool startReported = false;
    while (!stop.stop_requested()) {
        const LaunchProgress progress = Progress();
        if (progress.ended) return;
        if (progress.started && !startReported) {
            startReported = true;
            Tell([](LaunchObserver& observer) { observer.MiraiStarted(); });
        }
        const uint64_t elapsed = TickCount() - start;
        if (elapsed >= static_cast<uint64_t>(kStartupWaitMs)) break;
        const int remaining = kStartupWaitMs - static_cast<int>(elapsed);
        if (stop.stop_possible()) {
            SleepUntilProgress(stop, remaining, startReported);
        } else {
            services_.pump.ServePendingEvents(remaining);
        }
    }
    if (!startReported && !stop.stop_requested() && !Progress().ended) {
        Tell([](LaunchObserver& observer) { observer.MiraiStarted(); });
    }
}

ConsoleHost::LaunchProgress ConsoleHost::Progress() {
    std::lock_guard lock(progressMutex_);
    return {startedWatch_.Seen(), miraiEnded_};
}

void ConsoleHost::SleepUntilProgress(const std::stop_token& stop, int milliseconds, bool startReported) {
    std::unique_lock lock(progressMutex_);
    progressChanged_.wait_for(lock, stop, std::chrono::milliseconds(milliseconds),
                              [&] { return miraiEnded_ || (startedWatch_.Seen() && !startReported); });
}

// Read from this launch's output as it arrived (the pane may no longer hold
// the start lines). Without the start line the triple is published as far as
// it is known, and the watcher completes it when the lines arrive. True when
// the start line was there.
bool ConsoleHost::ReadServerInformation() {
    bool addressSeen = false;
    {
        std::lock_guard lock(lateMutex_);
        addressSeen = scanner_.HasAddress();
        serverInfo_.Set(scanner_.Server());
        waitingForLateValues_ = !addressSeen;
    }
    if (!addressSeen) services_.pane.Append(kLateAddressWarning);
    return addressSeen;
}

// Checked once, after the wait: a bind failure printed later stays visible in
// the pane but raises no message box. A launch asked to stop (the program is
// closing) shows no box: the UI thread may be waiting for this one.
void ConsoleHost::WarnOnBindFailure(const std::stop_token& stop) {
    {
        std::lock_guard lock(lateMutex_);
        if (!scanner_.HasBindFailure()) return;
    }
    if (!stop.stop_requested()) services_.dialogs.ShowMessage(Utf8ToCp936(kBindMessage), Utf8ToCp936(kBindTitle));
    services_.log.Write(kBindLogLine, LogLevel::Warn);
}

// The reader ends by itself when Mirai has ended, or when a stop ends it;
// stopping_ tells the two apart. A reader that could not start leaves the
// child running: that is no end of Mirai.
void ConsoleHost::WatchForExit() {
    {
        std::lock_guard lock(progressMutex_);
        miraiEnded_ = false;
    }
    stopping_ = false;
    exitWatcher_ = std::jthread([this, run = run_] {
        while (!reader_.WaitUntilEnded(kWatchSliceMs)) {
        }
        if (stopping_ || pipe_.IsRunning()) return;
        {
            std::lock_guard lock(progressMutex_);
            miraiEnded_ = true;
        }
        progressChanged_.notify_all();
        const std::optional<int> exitCode = pipe_.ExitCode();
        Tell([&](LaunchObserver& observer) { observer.MiraiEnded(exitCode, run); });
    });
}

void ConsoleHost::EndWatching() {
    stopping_ = true;
    reader_.Stop();
    if (exitWatcher_.joinable()) exitWatcher_.join();
}

void ConsoleHost::WatchOutput() {
    StopWatchingOutput();
    {
        std::lock_guard lock(lateMutex_);
        scanner_ = ServerInfoScanner();
        waitingForLateValues_ = false;
    }
    {
        std::lock_guard lock(progressMutex_);
        startedWatch_ = MarkerWatch(kStartedMarker);
    }
    watcherId_ = services_.pane.AddWatcher([this](const PaneChange& change) { OnPaneChange(change); });
}

void ConsoleHost::StopWatchingOutput() {
    if (watcherId_ == 0) return;
    services_.pane.RemoveWatcher(watcherId_);
    watcherId_ = 0;
}

void ConsoleHost::OnPaneChange(const PaneChange& change) {
    if (change.kind != PaneChange::Kind::Appended) return;
    WatchForStartedLine(change.text);
    std::lock_guard lock(lateMutex_);
    scanner_.Feed(change.text);  // also after both values: the bind failure may follow them
    if (waitingForLateValues_) PublishLateValues();
}

void ConsoleHost::WatchForStartedLine(const std::string& text) {
    {
        std::lock_guard lock(progressMutex_);
        if (startedWatch_.Seen() || !startedWatch_.Feed(text)) return;
    }
    progressChanged_.notify_all();
}

// Caller holds lateMutex_.
void ConsoleHost::PublishLateValues() {
    if (!scanner_.HasAddress()) return;
    serverInfo_.Set(scanner_.Server());
    if (scanner_.HasKey()) waitingForLateValues_ = false;
}

}  // namespace vkr
