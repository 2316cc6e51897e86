#pragma once
// Velkorin on a server: the same long-lived objects and console host as the
// desktop program, with standard input as the command box, standard output as
// the console pane and message boxes, and commands for what the menu and the
// account page do there:
//   "vkr update-source"  refresh the update-source list   (menu "更新源")
//   "vkr update"         download run, progress as lines   (menu "更新")
//   "vkr env"            Java check                        (menu "环境检测")
//   "vkr account on"     enable account management         ("启用VKR账户管理")
//   "vkr account off"    stop it                           ("关闭VKR账户管理")
//   "vkr quit"           close
// End of input, SIGINT and SIGTERM close too. Closing runs the close steps of
// the main window (the three NOTICE lines, Mirai stopped). The settings and
// task files of the run directory are followed as in the desktop program
// (task commands, self-checks, auto restart, colours, line limit).
#include <QEventLoop>
#include <QSocketNotifier>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ConsoleStack.h"
#include "headless/StandardInputReader.h"
#include "headless/TerminalDialogService.h"
#include "headless/TerminalOutput.h"
#include "platform/SignalPipe.h"
#include "update/UpdateEndpoints.h"

namespace vkr {

class DownloadRun;
struct ProgramSettings;

class HeadlessHost {
public:
    // Needs a QCoreApplication. toTerminal: standard output is a terminal.
    HeadlessHost(const std::filesystem::path& runDirectory, UpdateEndpoints endpoints, bool toTerminal);
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // Greets, installs a fresh run directory, handles lines until asked to
    // close, runs the close steps. Returns the exit code (0).
    int Run();

private:
    void ApplySettings(const ProgramSettings& settings);
    void HandleLine(const std::string& line);
    bool HandleServerCommand(const std::string& line);
    void Update();
    void RequestClose();
    void WatchSignals();

    // The stack talks to these until it is gone; the pane's listener writes to the output.
    TerminalOutput output_;
    TerminalDialogService dialogs_;
    StandardInputReader input_;
    ConsoleStack stack_;
    SignalPipe signals_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
    QEventLoop loop_;
    DownloadRun* runningDownload_ = nullptr;
    bool closeRequested_ = false;
};

}  // namespace vkr
