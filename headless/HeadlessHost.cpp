/*
 * Runs the console stack without windows. Each line from standard input is first checked against
 * the host's own "vkr" commands, and otherwise reaches the stack as Enter in the command box. Pane
 * changes, message boxes and download progress are written to the terminal output. Run greets,
 * watches signals and input, and spins a local event loop until RequestClose quits it, then runs
 * the close steps; "vkr quit", end of input and a signal all lead to RequestClose.
 */
#include "headless/HeadlessHost.h"

#include "headless/TerminalDownloadView.h"
#include "platform/CodePage.h"
#include "platform/StandardStreams.h"
#include "update/DownloadRun.h"

namespace vkr {

// The members are built in declaration order, so output, dialogs and input exist before the stack
// that is handed them. The lambdas capture this and are called only while the host lives.
HeadlessHost::HeadlessHost(const std::filesystem::path& runDirectory, UpdateEndpoints endpoints, bool toTerminal)
    : output_(toTerminal),
      dialogs_(output_),
      input_([this](const std::string& line) { HandleLine(line); }, [this] { RequestClose(); }),
      stack_(runDirectory, std::move(endpoints), input_, dialogs_) {
    // The listener is set before the settings are applied, so every pane change from then on is
    // printed.
    stack_.PaneModel().SetListener([this](const PaneChange& change) { output_.OnPaneChange(change); });
    ApplySettings(stack_.Routine().LoadFiles());
}

HeadlessHost::~HeadlessHost() = default;

int HeadlessHost::Run() {
    IgnoreBrokenPipes();
    stack_.Greet();
    WatchSignals();
    input_.Start();
    // A quit() made before exec() would not end a later exec(). If a close already came during
    // Greet or Start, the flag skips the loop.
    if (!closeRequested_) loop_.exec();
    stack_.RunCloseSteps();
    output_.FinishLine();
    return 0;
}

void HeadlessHost::WatchSignals() {
    if (!signals_.valid()) return;
    signalNotifier_ = std::make_unique<QSocketNotifier>(signals_.ReadDescriptor(), QSocketNotifier::Read);
    QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, &loop_, [this] {
        // Drains every pending signal, so the notifier does not fire again for the same ones. Any
        // signal closes.
        while (signals_.TakeSignal() != 0) {
        }
        RequestClose();
    });
}

// The launch routine follows the settings itself; the pane's kept text and
// standard output take the rest.
void HeadlessHost::ApplySettings(const ProgramSettings& settings) {
    stack_.PaneModel().ApplyOptions(settings.pane);
    output_.SetColourMode(settings.pane.colourMode);
}

void HeadlessHost::HandleLine(const std::string& line) {
    if (HandleServerCommand(line)) return;
    stack_.Commands().OnKeyPressed(CommandHandler::kEnterKey, line);
}

bool HeadlessHost::HandleServerCommand(const std::string& line) {
    // Only exact whole lines match; anything else goes on to the console's commands.
    if (line == "vkr update-source") {
        stack_.RefreshUpdateSource();
    } else if (line == "vkr update") {
        Update();
    } else if (line == "vkr env") {
        stack_.CheckEnvironment();
    } else if (line == "vkr account on") {
        stack_.Accounts().Enable(
            [this](const std::string& account) { output_.WriteLine("[VKR]" + Utf8ToCp936("内置管理QQ:") + account); });
    } else if (line == "vkr account off") {
        stack_.Accounts().Disable();
    } else if (line == "vkr quit") {
        RequestClose();
    } else {
        return false;
    }
    return true;
}

void HeadlessHost::Update() {
    TerminalDownloadView view(output_);
    const ConsoleServices& services = stack_.Services();
    DownloadRun run(view, dialogs_, services.pump, services.log, stack_.Endpoints(), stack_.Directory());
    // Set only while the run lasts, so a close served by the download's pump can cancel it. It is
    // reset afterwards because run is local.
    runningDownload_ = &run;
    run.Run();
    runningDownload_ = nullptr;
}

// Called from inside a command (or a pump it serves): the loop ends once
// control is back in it, and a running download stops at its next chunk.
void HeadlessHost::RequestClose() {
    // Input stops first, so that no further line is handled. The loop is only asked to quit; the
    // close steps run in Run once exec returns.
    closeRequested_ = true;
    input_.Stop();
    if (runningDownload_ != nullptr) runningDownload_->Cancel();
    stack_.BeginClosing();  // and a Java check ends at once
    loop_.quit();
}

}  // namespace vkr
