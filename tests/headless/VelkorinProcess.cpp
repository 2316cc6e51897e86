#include "tests/headless/VelkorinProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace vkr::test {
namespace {

void ChildStart(const VelkorinProcess::Options& options, int input, int output, int errors) {
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : options.unsetEnvironment) unsetenv(name.c_str());
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    std::vector<std::string> arguments = {VKR_VELKORIN_PATH};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

}  // namespace

VelkorinProcess::VelkorinProcess(const Options& options) {
    int input[2], errors[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) return;
    if (options.outputIsTerminal) {
        if (openpty(&output[0], &output[1], nullptr, nullptr, nullptr) != 0) return;
        fcntl(output[0], F_SETFD, FD_CLOEXEC);
        fcntl(output[1], F_SETFD, FD_CLOEXEC);
    } else if (pipe2(output, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) ChildStart(options, input[0], output[1], errors[1]);
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    input_ = input[1];
    outputFd_ = output[0];
    errorsFd_ = errors[0];
}

VelkorinProcess::~VelkorinProcess() {
    CloseInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outputFd_ >= 0) close(outputFd_);
    if (errorsFd_ >= 0) close(errorsFd_);
}

void VelkorinProcess::SendLine(std::string_view line) { SendBytes(std::string(line) + "\n"); }

void VelkorinProcess::SendBytes(std::string_view bytes) {
    std::string_view rest = bytes;
    while (!rest.empty() && input_ >= 0) {
        const ssize_t wrote = write(input_, rest.data(), rest.size());
        if (wrote <= 0 && errno != EINTR) return;
        if (wrote > 0) rest.remove_prefix(static_cast<size_t>(wrote));
    }
}

void VelkorinProcess::CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

void VelkorinProcess::CloseOutput() {
    if (outputFd_ >= 0) close(outputFd_);
    outputFd_ = -1;
}

void VelkorinProcess::SendSignal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

// One poll over both streams; false once both have ended (or nothing came in timeoutMs).
bool VelkorinProcess::ReadSome(int timeoutMs) {
    pollfd fds[2] = {{outputFd_, POLLIN, 0}, {errorsFd_, POLLIN, 0}};
    if (outputFd_ < 0 && errorsFd_ < 0) return false;
    if (poll(fds, 2, timeoutMs) <= 0) return false;
    int* descriptors[2] = {&outputFd_, &errorsFd_};
    std::string* sinks[2] = {&output_, &errors_};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = read(*descriptors[i], buffer, sizeof buffer);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {  // a pseudo-terminal ends with EIO
            close(*descriptors[i]);
            *descriptors[i] = -1;
        }
    }
    return true;
}

bool VelkorinProcess::WaitForOutput(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (output_.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
}

int VelkorinProcess::WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            while (ReadSome(0)) {
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Output ends (or stays quiet) around the program's end; then wait for the exit itself.
        if (!ReadSome(static_cast<int>(std::min<long long>(left.count(), 100)))) {
            if (outputFd_ < 0 && errorsFd_ < 0) {
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
    }
    return -1;
}

Finished RunToEnd(const VelkorinProcess::Options& options) {
    VelkorinProcess process(options);
    process.CloseInput();
    const int exitCode = process.WaitForExit();
    return {exitCode, process.output(), process.errors()};
}

std::vector<pid_t> ProcessesWorkingIn(const std::filesystem::path& folder) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        const std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", linkError);
        if (!linkError && cwd == folder) found.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
    return found;
}

}  // namespace vkr::test
