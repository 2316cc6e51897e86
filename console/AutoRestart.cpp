/*
 * Turns an unasked end of Mirai into a delayed relaunch: the policy picks a delay under the mutex,
 * the pane and log report it, and the scheduler later calls the host's Relaunch with the ended
 * run's number.
 */
#include "console/AutoRestart.h"

#include <string>

#include "console/ConsoleHost.h"
#include "console/ConsolePaneModel.h"
#include "console/RestartScheduler.h"
#include "log/LogWriter.h"

namespace vkr {
namespace {

std::string ExitStatusText(std::optional<int> exitCode) {
    return exitCode ? "exit status " + std::to_string(*exitCode) : "exit status unknown";
}

}  // namespace

AutoRestart::AutoRestart(ConsoleHost& host, ConsoleServices services, RestartScheduler& scheduler)
    : host_(host), services_(services), scheduler_(scheduler) {}

void AutoRestart::OnMiraiEnded(std::optional<int> exitCode, std::uint64_t run) {
    std::optional<int> delayMs;
    {
        std::lock_guard lock(mutex_);
        // The policy reads the scheduler's clock and is guarded by the mutex; no delay means it
        // gives up, which ends with a single pane and log line and no scheduling.
        delayMs = policy_.NextDelay(scheduler_.Now());
    }
    const std::string status = ExitStatusText(exitCode);
    if (!delayMs) {
        const std::string line =
            "Mirai ended unexpectedly (" + status + ") after " + std::to_string(RestartPolicy::kMostRestarts) +
            " restarts within 10 minutes; VKR stops restarting it. Use 'vkr start' to start it again.";
        services_.pane.Append("\r\n[WARN]" + line);
        services_.log.Write(line, LogLevel::Warn);
        return;
    }
    // Whole seconds, rounded down: a 2500 ms delay is reported as 2 s.
    const std::string seconds = std::to_string(*delayMs / 1000);
    services_.log.Write("Mirai ended unexpectedly (" + status + "); restarting it in " + seconds + " s",
                        LogLevel::Warn);
    services_.pane.Append("\r\n[VKR]Mirai ended unexpectedly (" + status + "). VKR restarts it in " + seconds + " s.");
    // run is captured so that Relaunch does nothing if a launch or stop came in between; the stop
    // token lets the scheduler end that launch's wait early.
    scheduler_.Schedule(*delayMs, [this, run](std::stop_token stop) { host_.Relaunch(run, std::move(stop)); });
}

}  // namespace vkr
