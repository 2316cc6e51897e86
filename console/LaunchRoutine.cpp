/*
 * Carries out what the settings and the task list add to each launch by registering itself as the
 * host's observer and answering its four callbacks. LoadFiles, UseSettings and UseTasks store
 * settings and commands under the mutex, usually on the UI thread. The callbacks copy them out
 * under the same mutex on launch or host threads, so a change applies from the next callback on.
 * Shutdown detaches from the host and drops the scheduler, and the destructor calls it.
 */
#include "console/LaunchRoutine.h"

#include "console/ConsoleHost.h"
#include "console/ConsolePaneModel.h"
#include "console/DelayedRunner.h"
#include "log/LogWriter.h"

namespace vkr {
namespace {

// A null scheduler becomes a DelayedRunner, so scheduler_ is never null once construction ends,
// which autoRestart_ needs when it binds to *scheduler_.
std::unique_ptr<RestartScheduler> OrRealScheduler(std::unique_ptr<RestartScheduler> scheduler) {
    if (scheduler) return scheduler;
    return std::make_unique<DelayedRunner>();
}

}  // namespace

// The header's declaration order decides the order here, not this list: runDirectory_ is set
// before portCheck_ and activation_ read the member (the parameter is already moved out), and
// scheduler_ is set before autoRestart_ dereferences it.
LaunchRoutine::LaunchRoutine(ConsoleHost& host, PortRepair& repair, ServerInfo& serverInfo, ConsoleServices services,
                             AccountLink account, std::filesystem::path runDirectory,
                             std::unique_ptr<RestartScheduler> scheduler)
    : host_(host),
      services_(services),
      account_(std::move(account)),
      runDirectory_(std::move(runDirectory)),
      portCheck_(repair, services, runDirectory_),
      activation_(serverInfo, runDirectory_),
      scheduler_(OrRealScheduler(std::move(scheduler))),
      autoRestart_(host, services, *scheduler_) {
    // Registered as the last step, once every member a callback touches exists.
    host_.SetObserver(this);
}

LaunchRoutine::~LaunchRoutine() { Shutdown(); }

ProgramSettings LaunchRoutine::LoadFiles() {
    const ProgramSettings::Loaded loaded = ProgramSettings::Load(runDirectory_);
    // A missing file gives the defaults with no warning; only an unreadable one warns.
    if (loaded.state == ProgramSettings::FileState::Unreadable) {
        Warn("MConfig\\setting.vkr cannot be read: VKR uses the default settings and will not overwrite the file.");
    }
    // No task list gives an empty TaskList below, so MiraiStarted sends nothing.
    std::optional<TaskList> tasks = TaskList::Load(runDirectory_);
    if (!tasks) {
        Warn("MConfig\\task.vkr cannot be read: no task commands are sent, and the file will not be overwritten.");
    }
    UseSettings(loaded.settings);
    UseTasks(tasks.value_or(TaskList()));
    return loaded.settings;
}

void LaunchRoutine::UseSettings(const ProgramSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void LaunchRoutine::UseTasks(const TaskList& tasks) {
    std::lock_guard lock(mutex_);
    commands_ = tasks.Commands();
}

ProgramSettings LaunchRoutine::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// The host is detached first so it stops calling in; resetting scheduler_ then destroys it, which
// sets the stop token of a waiting restart, and MiraiEnded's null check schedules nothing more.
void LaunchRoutine::Shutdown() {
    host_.SetObserver(nullptr);
    scheduler_.reset();
}

void LaunchRoutine::BeforeStart() {
    if (Settings().portSelfCheck) portCheck_.Run();
}

void LaunchRoutine::MiraiStarted() {
    std::vector<std::string> commands;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock so the sends below run without holding the mutex the UI thread
        // needs.
        commands = commands_;
    }
    for (const std::string& command : commands) {
        host_.SendLine(command);
        services_.pane.Append("\r\n[VKR]Task: " + command);
        services_.log.Write("Task: " + command);
    }
}

void LaunchRoutine::LaunchFinished(bool serverFound) {
    // The account check runs only when the HTTP API's address was read and the option is on.
    if (serverFound && Settings().accountSelfCheck) CheckAccount();
}

void LaunchRoutine::MiraiEnded(std::optional<int> exitCode, std::uint64_t run) {
    // scheduler_ is null after Shutdown, so a late end is ignored.
    if (Settings().autoRestart && scheduler_) autoRestart_.OnMiraiEnded(exitCode, run);
}

// As "启用VKR账户管理" does, with pane lines instead of message boxes.
void LaunchRoutine::CheckAccount() {
    const std::string account = activation_.ReadAccount();
    // No account read means no check and no message.
    if (account.empty()) return;
    const std::int32_t code = activation_.Activate(account, account_);
    // Code 0 is success; any other code is reported through account_.describe.
    if (code == 0) {
        services_.pane.Append("\r\n[VKR]VKR account management enabled for " + account);
        services_.log.Write("VKR account management enabled for " + account);
        return;
    }
    Warn("VKR account management could not be enabled for " + account + ", code " + std::to_string(code) + ": " +
         account_.describe(code));
}

void LaunchRoutine::Warn(const std::string& line) {
    services_.pane.Append("\r\n[WARN]" + line);
    services_.log.Write(line, LogLevel::Warn);
}

}  // namespace vkr
