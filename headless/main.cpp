// velkorin: the program's front door. It reads the command line and chooses
// the run directory without any display, then either hosts Mirai headless in
// this process (QtCore only) or hands the process over to the desktop program.
#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "headless/CommandLine.h"
#include "headless/HeadlessHost.h"
#include "platform/ProgramExec.h"
#include "platform/RunDirectory.h"
#include "platform/RunDirectoryChoice.h"
#include "platform/StandardStreams.h"
#include "update/UpdateEndpoints.h"

namespace {

// Exit status for any failure after the command line parsed; usage errors return
// CommandLine::kUsageError instead.
constexpr int kStartFailed = 1;

void Say(vkr::StandardStream stream, const std::string& text) { vkr::WriteStandardStream(stream, text); }

// Writes the message to standard error with the "velkorin: " prefix and returns kStartFailed, so
// callers can return its result straight from main.
int Fail(const std::string& message) {
    Say(vkr::StandardStream::Error, "velkorin: " + message + "\n");
    return kStartFailed;
}

// Beside this program in a portable copy and the build tree; in the private
// program folder of an installed one.
std::filesystem::path DesktopProgram() {
    const std::filesystem::path folder = vkr::ExecutableFolder();
    // Tried in order: "velkorin-gui" beside this executable, then the normalised VKR_GUI_FROM_BIN
    // path relative to the same folder; the first executable file wins, and an empty path means
    // neither is.
    for (const std::filesystem::path& candidate :
         {folder / "velkorin-gui", (folder / VKR_GUI_FROM_BIN).lexically_normal()}) {
        if (vkr::IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

int StartDesktopProgram(const std::filesystem::path& runDirectory, const vkr::CommandLine& commandLine) {
    const std::filesystem::path program = DesktopProgram();
    if (program.empty()) return Fail("the desktop program (velkorin-gui) is not installed; use --headless");
    // The desktop program receives the prepared run directory as "--run-dir <path>", followed by
    // the update arguments in their order.
    std::vector<std::string> arguments = {"--run-dir", runDirectory.string()};
    for (const std::string& argument : commandLine.updateArguments()) arguments.push_back(argument);
    // The text ReplaceProcessImage returns becomes the reason in the failure message.
    return Fail("cannot start " + program.string() + ": " + vkr::ReplaceProcessImage(program, arguments));
}

int RunHeadless(const std::filesystem::path& runDirectory, const vkr::CommandLine& commandLine) {
    // The first entry is the program name, so FromCommandLine receives a conventional argument
    // vector whose update arguments start at index 1.
    std::vector<const char*> argv = {"velkorin"};
    for (const std::string& argument : commandLine.updateArguments()) argv.push_back(argument.c_str());
    vkr::HeadlessHost host(runDirectory,
                           vkr::UpdateEndpoints::FromCommandLine(static_cast<int>(argv.size()), argv.data()),
                           vkr::IsTerminal(vkr::StandardStream::Output));
    return host.Run();
}

}  // namespace

int main(int argc, char** argv) {
    // QCoreApplication must exist before QCoreApplication::arguments() is read on the next line.
    QCoreApplication application(argc, argv);
    const vkr::CommandLine commandLine(QCoreApplication::arguments());
    // Chosen before the switch because the help text shows the default run directory.
    const vkr::RunDirectoryChoice choice = vkr::RunDirectoryChoice::ForThisProcess();
    switch (commandLine.action()) {
        case vkr::CommandLine::Action::Fail:
            Say(vkr::StandardStream::Error,
                "velkorin: " + commandLine.error() + "\nTry 'velkorin --help' for more information.\n");
            return vkr::CommandLine::kUsageError;
        case vkr::CommandLine::Action::ShowHelp:
            Say(vkr::StandardStream::Output, vkr::CommandLine::HelpText(choice.Default()));
            return 0;
        case vkr::CommandLine::Action::ShowVersion:
            Say(vkr::StandardStream::Output, vkr::CommandLine::VersionText());
            return 0;
        case vkr::CommandLine::Action::Run: break;
    }
    std::string error;
    // On failure Prepare returns an empty optional and fills error with the reason.
    const std::optional<std::filesystem::path> runDirectory = choice.Prepare(commandLine.runDirectory(), error);
    if (!runDirectory) return Fail(error);
    // Reported on standard error in both modes, before the choice between headless and desktop.
    Say(vkr::StandardStream::Error, "velkorin: run directory " + runDirectory->string() + "\n");
    if (commandLine.headless()) return RunHeadless(*runDirectory, commandLine);
    return StartDesktopProgram(*runDirectory, commandLine);
}
