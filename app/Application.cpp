/*
 * Builds the desktop program: the ConsoleStack is created first from the run directory, the
 * command-line endpoints and the dialog and command-box views, then the main window over the
 * stack's pane model. The constructor then hands the window to those views, applies the loaded
 * settings, attaches the account tab and connects the close steps, the command box and the menus.
 * Each menu action either calls the stack directly or opens a modal window whose callback feeds
 * its result back into the stack.
 */
#include "app/Application.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>

#include "app/AccountTab.h"
#include "app/ConsolePane.h"
#include "app/DownloadWindow.h"
#include "app/MainWindow.h"
#include "app/QtText.h"
#include "app/SettingsWindow.h"
#include "app/TaskWindow.h"

namespace vkr {
namespace {

UpdateEndpoints EndpointsFrom(const std::vector<std::string>& arguments) {
    // A fixed argv[0] is put in front because arguments leave out the program name; the pointers
    // stay valid while arguments lives.
    std::vector<const char*> argv = {"velkorin"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return UpdateEndpoints::FromCommandLine(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

Application::Application(const RunDirectory& runDirectory, const std::vector<std::string>& arguments)
    : stack_(runDirectory, EndpointsFrom(arguments), commandBoxView_, dialogs_),
      window_(std::make_unique<MainWindow>(stack_.PaneModel())) {
    // The window exists only after stack_ is built, so the views that need it are given it here
    // rather than in the initialiser list.
    dialogs_.SetParentWindow(window_.get());
    commandBoxView_.SetCommandBox(window_->CommandBox());
    // Through ApplySettings, so the pane options reach the window's pane as well as the routine.
    ApplySettings(stack_.Routine().LoadFiles());
    new AccountTab(window_->AccountControls(), stack_.Accounts());  // owned by the page

    window_->SetCloseSteps([this] { RunCloseSteps(); });
    WireCommandBox();
    WireMenus();
}

Application::~Application() = default;

void Application::Start() {
    window_->show();
    stack_.Greet();
}

void Application::WireCommandBox() {
    QLineEdit* box = window_->CommandBox();
    QObject::connect(box, &QLineEdit::returnPressed, window_.get(), [this, box] {
        // The box is cleared only when the handler accepts the line; CommandBoxView connected
        // earlier, so it has already remembered the line.
        if (stack_.Commands().OnKeyPressed(CommandHandler::kEnterKey, ToCp936(box->text()))) box->clear();
    });
}

void Application::WireMenus() {
    MainWindow* window = window_.get();
    QObject::connect(window->UpdateAction(), &QAction::triggered, window, [this] { OpenDownloadWindow(); });
    QObject::connect(window->UpdateSourceAction(), &QAction::triggered, window, [this] { RefreshUpdateSource(); });
    QObject::connect(window->EnvironmentCheckAction(), &QAction::triggered, window,
                     [this] { stack_.CheckEnvironment(); });
    QObject::connect(window->TaskAction(), &QAction::triggered, window, [this] { OpenTaskWindow(); });
    QObject::connect(window->SettingsAction(), &QAction::triggered, window, [this] { OpenSettingsWindow(); });
}

void Application::OpenTaskWindow() {
    // exec runs a modal loop; the routine takes the tasks only when the window calls back.
    TaskWindow window(
        dialogs_, stack_.Directory().Folder(), [this](const TaskList& tasks) { stack_.Routine().UseTasks(tasks); },
        window_.get());
    window.exec();
}

void Application::OpenSettingsWindow() {
    SettingsWindow window(
        dialogs_, stack_.Directory().Folder(), [this](const ProgramSettings& settings) { ApplySettings(settings); },
        window_.get());
    window.exec();
}

void Application::ApplySettings(const ProgramSettings& settings) {
    stack_.Routine().UseSettings(settings);
    // The routine gets the settings first, then the window's pane gets its options.
    window_->Pane()->ApplyOptions(settings.pane);
}

void Application::RefreshUpdateSource() {
    // The window keeps serving events while the server answers: the menu must not start a second refresh.
    if (refreshing_) return;
    // The flag blocks a second refresh while the stack waits; the busy cursor is restored before
    // the flag clears.
    refreshing_ = true;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    stack_.RefreshUpdateSource();
    QGuiApplication::restoreOverrideCursor();
    refreshing_ = false;
}

void Application::OpenDownloadWindow() {
    DownloadWindow window(dialogs_, stack_.Services().log, stack_.Endpoints(), stack_.Directory(), window_.get());
    window.exec();
}

}  // namespace vkr
