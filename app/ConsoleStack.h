#pragma once
// What both front ends build around Mirai Console, made and wired once: the
// API client's core, the log, the console pipe, the pane model and what hangs
// off them (host, key rewrite, port repair, launch routine, command handler,
// account manager), in an order whose reverse is a safe teardown: each part
// goes before the parts it uses, the core last (every stop shuts it down).
//
// The front end brings the command box (view) and the message boxes
// (dialogs), which must outlive the stack, then loads the settings and task
// files through Routine().LoadFiles() once its pane can show the warnings.
#include <stop_token>

#include "api/BotCore.h"
#include "app/AccountManager.h"
#include "app/QtEventPump.h"
#include "console/CommandHandler.h"
#include "console/ConsoleHost.h"
#include "console/ConsolePaneModel.h"
#include "console/ConsolePipe.h"
#include "console/ConsoleServices.h"
#include "console/KeyRewrite.h"
#include "console/LaunchRoutine.h"
#include "console/PortRepair.h"
#include "console/ServerInfo.h"
#include "log/LogWriter.h"
#include "platform/RunDirectory.h"
#include "update/UpdateEndpoints.h"

namespace vkr {

class ConsoleView;
class DialogService;

class ConsoleStack {
public:
    ConsoleStack(const RunDirectory& runDirectory, UpdateEndpoints endpoints, ConsoleView& view,
                 DialogService& dialogs);
    ConsoleStack(const ConsoleStack&) = delete;
    ConsoleStack& operator=(const ConsoleStack&) = delete;

    // What the front end does once its window (or terminal) is up: welcome,
    // and the installation of a fresh run directory.
    void Greet();
    // The update-source list fetched again; the front end keeps serving its events meanwhile.
    void RefreshUpdateSource();
    // The Java check; it ends early, silently, once the program is closing.
    void CheckEnvironment();
    // The program is closing: a Java check still waiting ends at once.
    void BeginClosing();
    // The main window's close steps: restarts and a running key rewrite are
    // ended, then the stop sequence runs its three actions, each followed by
    // its NOTICE line.
    void RunCloseSteps();

    const ConsoleServices& Services() const { return services_; }
    const RunDirectory& Directory() const { return runDirectory_; }
    const UpdateEndpoints& Endpoints() const { return updateEndpoints_; }
    ConsolePaneModel& PaneModel() { return paneModel_; }
    ServerInfo& Server() { return serverInfo_; }
    ConsoleHost& Host() { return host_; }
    LaunchRoutine& Routine() { return launchRoutine_; }
    CommandHandler& Commands() { return commandHandler_; }
    AccountManager& Accounts() { return accountManager_; }

private:
    BotCore botCore_;
    RunDirectory runDirectory_;
    LogWriter log_;
    ConsolePipe pipe_;
    UpdateEndpoints updateEndpoints_;
    ConsolePaneModel paneModel_;
    ServerInfo serverInfo_;
    QtEventPump eventPump_;
    ConsoleServices services_;
    std::stop_source closing_;
    ConsoleHost host_;
    KeyRewrite keyRewrite_;
    PortRepair portRepair_;
    LaunchRoutine launchRoutine_;
    CommandHandler commandHandler_;
    AccountManager accountManager_;
};

}  // namespace vkr
