#pragma once
// What the program settings and the task list add to every launch, for both
// front ends: the port self-check before Mirai starts, the task commands once
// it has started, the account self-check at the end of the launch, and the
// auto restart when Mirai ends by itself. It reads "\MConfig\setting.vkr" and
// "\MConfig\task.vkr" and follows them until told otherwise.
//
// Observes the host from construction to destruction (or Shutdown); the host,
// the port repair and the server information must outlive it.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/AccountActivation.h"
#include "console/AutoRestart.h"
#include "console/ConsoleServices.h"
#include "console/LaunchObserver.h"
#include "console/PortSelfCheck.h"
#include "console/ProgramSettings.h"
#include "console/RestartScheduler.h"
#include "console/TaskList.h"

namespace vkr {

class ConsoleHost;
class PortRepair;
class ServerInfo;

class LaunchRoutine : public LaunchObserver {
public:
    // scheduler: how restarts wait; a real DelayedRunner when none is given.
    LaunchRoutine(ConsoleHost& host, PortRepair& repair, ServerInfo& serverInfo, ConsoleServices services,
                  AccountLink account, std::filesystem::path runDirectory,
                  std::unique_ptr<RestartScheduler> scheduler = {});
    ~LaunchRoutine() override;
    LaunchRoutine(const LaunchRoutine&) = delete;
    LaunchRoutine& operator=(const LaunchRoutine&) = delete;

    // Reads both files and follows them. A file that exists but cannot be read
    // leaves its defaults and one "[WARN]" line in the pane. Returns the
    // settings, for the pane's options.
    ProgramSettings LoadFiles();
    void UseSettings(const ProgramSettings& settings);
    void UseTasks(const TaskList& tasks);
    ProgramSettings Settings() const;

    // The close steps: no more restarts, and a restart under way is asked to
    // end its wait. Nothing is observed afterwards.
    void Shutdown();

    void BeforeStart() override;
    void MiraiStarted() override;
    void LaunchFinished(bool serverFound) override;
    void MiraiEnded(std::optional<int> exitCode, std::uint64_t run) override;

private:
    void CheckAccount();
    void Warn(const std::string& line);

    ConsoleHost& host_;
    ConsoleServices services_;
    AccountLink account_;
    std::filesystem::path runDirectory_;
    PortSelfCheck portCheck_;
    AccountActivation activation_;
    std::unique_ptr<RestartScheduler> scheduler_;
    AutoRestart autoRestart_;

    mutable std::mutex mutex_;  // the UI thread changes what launch threads read
    ProgramSettings settings_;
    std::vector<std::string> commands_;
};

}  // namespace vkr
