#pragma once
// The "velkorin" program as a real child process: its standard input is a
// pipe the test writes lines into, its standard output a pipe (or a
// pseudo-terminal) and its standard error a pipe, both collected as they come.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vkr::test {

class VelkorinProcess {
public:
    struct Options {
        std::vector<std::string> arguments;
        std::filesystem::path workingDirectory;
        std::map<std::string, std::string> environment;  // set on top of the test's own
        std::vector<std::string> unsetEnvironment;
        bool outputIsTerminal = false;
    };

    static constexpr int kPatienceMs = 60000;  // a bound for a hung program, not a timing claim

    explicit VelkorinProcess(const Options& options);
    ~VelkorinProcess();  // a program still running is killed
    VelkorinProcess(const VelkorinProcess&) = delete;
    VelkorinProcess& operator=(const VelkorinProcess&) = delete;

    bool started() const { return pid_ > 0; }

    void SendLine(std::string_view line);
    void SendBytes(std::string_view bytes);
    void CloseInput();
    // Stops reading standard output, as a pager that was quit does.
    void CloseOutput();
    void SendSignal(int signal);

    // Reads until text has appeared on standard output; false when the output
    // ended or patience ran out first.
    bool WaitForOutput(std::string_view text);
    // Reads everything until the program ends; its exit code, or -1 when it
    // was killed by a signal or did not end.
    int WaitForExit();

    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    bool ReadSome(int timeoutMs);

    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    int errorsFd_ = -1;
    std::string output_;
    std::string errors_;
};

// Runs the program to its end with no input; for options that answer at once.
struct Finished {
    int exitCode;
    std::string output;
    std::string errors;
};
Finished RunToEnd(const VelkorinProcess::Options& options);

// Processes whose working directory is folder (Mirai runs in the run directory).
std::vector<pid_t> ProcessesWorkingIn(const std::filesystem::path& folder);

}  // namespace vkr::test
