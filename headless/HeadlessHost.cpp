#include "headless/HeadlessHost.h"

#include "app/AccountManager.h"
#include "app/FirstRun.h"
#include "console/CommandHandler.h"
#include "console/ConsoleHost.h"
#include "console/EnvironmentCheck.h"
#include "console/KeyRewrite.h"
#include "console/LaunchRoutine.h"
#include "console/PortRepair.h"
#include "headless/TerminalDownloadView.h"
#include "platform/CodePage.h"
#include "platform/StandardStreams.h"
#include "update/DownloadRun.h"
#include "update/UpdateSource.h"

namespace vkr {

HeadlessHost::HeadlessHost(const std::filesystem::path& runDirectory, UpdateEndpoints endpoints, bool toTerminal)
    : log_(runDirectory),
      runDirectory_(runDirectory),
      updateEndpoints_(std::move(endpoints)),
      output_(toTerminal),
      dialogs_(output_),
      input_([this](const std::string& line) { HandleLine(line); }, [this] { RequestClose(); }),
      services_{paneModel_, input_, dialogs_, eventPump_, log_, runDirectory_} {
    paneModel_.SetListener([this](const PaneChange& change) { output_.OnPaneChange(change); });
    botCore_.SetEventPump(&eventPump_);
    host_ = std::make_unique<ConsoleHost>(pipe_, serverInfo_, services_, [this] { botCore_.Shutdown(); });
    keyRewrite_ = std::make_unique<KeyRewrite>(*host_, services_);
    portRepair_ = std::make_unique<PortRepair>(*host_, services_);
    launchRoutine_ = std::make_unique<LaunchRoutine>(*host_, *portRepair_, serverInfo_, services_,
                                                     AccountManager::LinkTo(botCore_), runDirectory_.Folder());
    ApplySettings(launchRoutine_->LoadFiles());
    commandHandler_ = std::make_unique<CommandHandler>(*host_, *keyRewrite_, *portRepair_, services_);
    accountManager_ =
        std::make_unique<AccountManager>(botCore_, serverInfo_, dialogs_, paneModel_, log_, runDirectory_);
}

// The host writes into the pane until it is gone; the pane's listener writes
// to the output, which outlives both.
HeadlessHost::~HeadlessHost() {
    accountManager_.reset();
    commandHandler_.reset();
    launchRoutine_.reset();
    portRepair_.reset();
    keyRewrite_.reset();
    host_.reset();
    paneModel_.SetListener({});
}

int HeadlessHost::Run() {
    IgnoreBrokenPipes();
    FirstRun(runDirectory_, dialogs_, log_).OnMainWindowCreated();
    WatchSignals();
    input_.Start();
    if (!closeRequested_) loop_.exec();
    RunCloseSteps();
    output_.FinishLine();
    return 0;
}

void HeadlessHost::WatchSignals() {
    if (!signals_.valid()) return;
    signalNotifier_ = std::make_unique<QSocketNotifier>(signals_.ReadDescriptor(), QSocketNotifier::Read);
    QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, &loop_, [this] {
        while (signals_.TakeSignal() != 0) {
        }
        RequestClose();
    });
}

// The launch routine follows the settings itself; the pane's kept text and
// standard output take the rest.
void HeadlessHost::ApplySettings(const ProgramSettings& settings) {
    paneModel_.ApplyOptions(settings.pane);
    output_.SetColourMode(settings.pane.colourMode);
}

void HeadlessHost::HandleLine(const std::string& line) {
    if (HandleServerCommand(line)) return;
    commandHandler_->OnKeyPressed(CommandHandler::kEnterKey, line);
}

bool HeadlessHost::HandleServerCommand(const std::string& line) {
    if (line == "vkr update-source") {
        RefreshUpdateSource(dialogs_, log_, updateEndpoints_, runDirectory_, &eventPump_);
    } else if (line == "vkr update") {
        Update();
    } else if (line == "vkr env") {
        EnvironmentCheck(services_, closing_.get_token()).Run();
    } else if (line == "vkr account on") {
        accountManager_->Enable(
            [this](const std::string& account) { output_.WriteLine("[VKR]" + Utf8ToCp936("内置管理QQ:") + account); });
    } else if (line == "vkr account off") {
        accountManager_->Disable();
    } else if (line == "vkr quit") {
        RequestClose();
    } else {
        return false;
    }
    return true;
}

void HeadlessHost::Update() {
    TerminalDownloadView view(output_);
    DownloadRun run(view, dialogs_, eventPump_, log_, updateEndpoints_, runDirectory_);
    runningDownload_ = &run;
    run.Run();
    runningDownload_ = nullptr;
}

// Called from inside a command (or a pump it serves): the loop ends once
// control is back in it, and a running download stops at its next chunk.
void HeadlessHost::RequestClose() {
    closeRequested_ = true;
    input_.Stop();
    if (runningDownload_ != nullptr) runningDownload_->Cancel();
    closing_.request_stop();  // and a Java check ends at once
    loop_.quit();
}

void HeadlessHost::RunCloseSteps() {
    launchRoutine_->Shutdown();
    keyRewrite_->Shutdown();
    host_->Stop();
}

}  // namespace vkr
