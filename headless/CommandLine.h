#pragma once
// The command line of the "velkorin" program:
//   --help, -h          what follows, with the default run directory of this copy
//   --version, -v       "velkorin <version>"
//   --run-dir DIR       run in DIR instead of the default
//   --headless          no windows: standard input and output are the console
//   --update-host HOST, --resolver-host HOST   where updates come from
// Anything else (an unknown option, a stray argument) is a usage error: the
// program says what was wrong and ends with exit code 2.
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vkr {

class CommandLine {
public:
    static constexpr int kUsageError = 2;

    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    // arguments: as QCoreApplication::arguments() gives them, program name first.
    explicit CommandLine(const QStringList& arguments);

    Action action() const { return action_; }
    bool headless() const { return headless_; }
    const std::optional<std::filesystem::path>& runDirectory() const { return runDirectory_; }
    // The update options as "--update-host=<host>", for UpdateEndpoints and the desktop program.
    const std::vector<std::string>& updateArguments() const { return updateArguments_; }
    // Why the line was refused (Action::Fail).
    const std::string& error() const { return error_; }

    // The --help text; defaultRunDirectory is where this copy runs without --run-dir.
    static std::string HelpText(const std::filesystem::path& defaultRunDirectory);
    static std::string VersionText();

private:
    Action action_ = Action::Run;
    bool headless_ = false;
    std::optional<std::filesystem::path> runDirectory_;
    std::vector<std::string> updateArguments_;
    std::string error_;
};

}  // namespace vkr
