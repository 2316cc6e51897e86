#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/RetryOnInterrupt.h"

extern char** environ;

namespace vkr {
namespace {

// Releases the attribute records of posix_spawn on every path out of Spawn.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Reads and drops what waits in output; true once it reached its end (every
// writer gone). A null output counts as ended.
bool DropWaitingOutput(NativeHandle output) {
    if (output == kNullHandle) {
        return true;
    }
    pollfd entry{output, POLLIN, 0};
    if (RetryOnInterrupt([&] { return poll(&entry, 1, 0); }) <= 0) {
        return false;
    }
    int waiting = BytesWaiting(output);
    if (waiting > 0) {
        ReadOnce(output, waiting);
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

bool ChildProcess::Spawn(const std::vector<std::string>& argv, const ChildStreams& streams, bool ownProcessGroup,
                         const std::filesystem::path& workingDirectory) {
    if (argv.empty() || streams.standardOutput == kNullHandle || streams.standardError == kNullHandle) {
        return false;
    }
    SpawnSetup setup;
    if (streams.standardInput == kNullHandle) {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&setup.actions, streams.standardInput, STDIN_FILENO);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, streams.standardOutput, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, streams.standardError, STDERR_FILENO);
    if (!workingDirectory.empty() &&
        posix_spawn_file_actions_addchdir_np(&setup.actions, workingDirectory.c_str()) != 0) {
        return false;
    }

    // Signals this program ignores or blocks (SIGPIPE, say) would otherwise stay
    // ignored or blocked in the child.
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &allSignals);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<char*> arguments;
    for (const std::string& word : argv) {
        arguments.push_back(const_cast<char*>(word.c_str()));
    }
    arguments.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, arguments[0], &setup.actions, &setup.attributes, arguments.data(), environ) != 0) {
        return false;
    }
    Release();
    processId_ = pid;
    // A descriptor that turns readable when the process ends. Null on kernels
    // without it: waits on it then simply last their timeout.
    processHandle_.Reset(static_cast<NativeHandle>(syscall(SYS_pidfd_open, pid, 0)));
    ownsGroup_ = ownProcessGroup;
    ended_ = false;
    exitCode_.reset();
    return true;
}

bool ChildProcess::HasEnded() {
    if (!IsStarted()) {
        return false;
    }
    if (ended_) {
        return true;
    }
    int status = 0;
    pid_t result = RetryOnInterrupt([&] { return waitpid(processId_, &status, WNOHANG); });
    // -1: not our child any more, collected elsewhere.
    ended_ = result == processId_ || result == -1;
    if (result == processId_) {
        exitCode_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    return ended_;
}

bool ChildProcess::EndProcessGroup(int graceMs, NativeHandle output) {
    if (!IsStarted()) {
        return false;
    }
    const pid_t target = ownsGroup_ ? -processId_ : processId_;
    // Once the child is collected and its output closed, nothing of it is left
    // to end, and its id may belong to someone else by now.
    const bool anythingLeft = !HasEnded() || !DropWaitingOutput(output);
    if (anythingLeft) {
        kill(target, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
        bool outputEnded = false;
        while (!(HasEnded() && outputEnded)) {
            auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (remaining.count() <= 0) {
                break;
            }
            pollfd entries[2] = {{ended_ ? kNullHandle : processHandle_.Get(), POLLIN, 0},
                                 {outputEnded ? kNullHandle : output, POLLIN, 0}};
            RetryOnInterrupt([&] { return poll(entries, 2, static_cast<int>(remaining.count())); });
            outputEnded = outputEnded || DropWaitingOutput(output);
        }
        if (ownsGroup_ || !ended_) {
            kill(target, SIGKILL);  // whatever ignored the request
        }
    }
    if (!ended_) {
        int status = 0;
        RetryOnInterrupt([&] { return waitpid(processId_, &status, 0); });
        ended_ = true;
    }
    Release();
    return true;
}

void ChildProcess::Release() {
    processHandle_.Reset();
    processId_ = 0;
    ownsGroup_ = false;
}

}  // namespace vkr
