#pragma once
// The desktop program: the console stack with the main window as its pane,
// command box and message-box parent, and the wiring between the window's
// menus and the stack.
#include <memory>
#include <string>
#include <vector>

#include "app/CommandBoxView.h"
#include "app/ConsoleStack.h"
#include "app/QtDialogService.h"
#include "console/ProgramSettings.h"
#include "platform/RunDirectory.h"

namespace vkr {

class MainWindow;

class Application {
public:
    // arguments: the command line after the program name (update-server options).
    explicit Application(const RunDirectory& runDirectory, const std::vector<std::string>& arguments = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Shows the main window and runs its created event (welcome, first run).
    void Start();

    MainWindow& Window() { return *window_; }
    ConsolePaneModel& PaneModel() { return stack_.PaneModel(); }
    ServerInfo& Server() { return stack_.Server(); }
    ConsoleHost& Host() { return stack_.Host(); }
    LaunchRoutine& Routine() { return stack_.Routine(); }

    // The main window's close steps (see ConsoleStack::RunCloseSteps).
    void RunCloseSteps() { stack_.RunCloseSteps(); }

private:
    void WireCommandBox();
    void WireMenus();
    void OpenTaskWindow();
    void OpenSettingsWindow();
    void ApplySettings(const ProgramSettings& settings);
    void RefreshUpdateSource();
    void OpenDownloadWindow();

    // The stack talks to these until it is gone, and the window, with its
    // pane, goes first.
    QtDialogService dialogs_;
    CommandBoxView commandBoxView_;
    ConsoleStack stack_;
    std::unique_ptr<MainWindow> window_;
    bool refreshing_ = false;  // a refresh is waiting for the update server
};

}  // namespace vkr
