/*
 * Starts a program with fork and execve, with its standard input and errors on pipes and its
 * output on a pipe or a pseudo-terminal. One reader thread polls both output streams, a wake pipe
 * and a pidfd, and appends what arrives to collected_ under mutex_. Other threads reach the reader
 * only through flags set under mutex_ followed by a byte on the wake pipe. Waiters block on
 * changed_, which the reader notifies after new bytes, after a handled request and when it records
 * the end. The destructor closes input, waits for the exit (killing if needed), then stops and
 * joins the reader before closing the descriptors.
 */
#include "tests/common/ChildUnderTest.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// The process's own environment, which the child's list starts from.
extern char** environ;

namespace vkr::test {
namespace {

// How long the reader waits for the rest of the output once the child has
// ended: a grandchild may still hold the streams open.
constexpr int kStragglerMs = 500;
// Used twice by the destructor: once after closing the child's input and again after SIGKILL.
constexpr auto kEndingGrace = std::chrono::seconds(10);

// Keeps each inherited entry unless its name is unset or overridden, then appends the overrides;
// with PATH in unsetEnvironment and HOME=/x in environment, both inherited entries go and
// "HOME=/x" is added.
std::vector<std::string> EnvironmentFor(const ChildUnderTest::Launch& launch) {
    std::vector<std::string> entries;
    for (char** item = environ; *item != nullptr; ++item) {
        const std::string entry = *item;
        const std::string name = entry.substr(0, entry.find('='));
        const bool unset = std::find(launch.unsetEnvironment.begin(), launch.unsetEnvironment.end(), name) !=
                           launch.unsetEnvironment.end();
        if (!unset && !launch.environment.contains(name)) entries.push_back(entry);
    }
    for (const auto& [name, value] : launch.environment) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers point into texts, which must stay unchanged while the result is in use; the
// trailing null ends the list as execve expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child after fork: only async-signal-safe calls.
[[noreturn]] void BecomeTheProgram(const char* program, char* const* argv, char* const* envp,
                                   const char* workingDirectory, int input, int output, int errors) {
    // dup2 leaves the new descriptors without close-on-exec, so the standard streams survive
    // execve while the original ends, opened with O_CLOEXEC, are closed by it.
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);  // the test ignores it; the program starts as any program does
    // An empty working directory skips chdir; exit codes 126 and 127 tell a failed chdir from a
    // failed execve.
    if (*workingDirectory != '\0' && chdir(workingDirectory) != 0) _exit(126);
    execve(program, argv, envp);
    _exit(127);
}

// ends[0] is the side the parent reads and ends[1] the side the child writes; openpty returns
// master then slave, so both kinds fill ends alike, and close-on-exec is set afterwards because
// openpty takes no flags.
bool MakeOutputEnds(bool terminal, int ends[2]) {
    if (!terminal) return pipe2(ends, O_CLOEXEC) == 0;
    if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) return false;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
}

}  // namespace

ChildUnderTest::ChildUnderTest(const Launch& launch, std::chrono::milliseconds patience) : patience_(patience) {
    // Writing to a child that has already ended must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    // argv[0] is programName when given, otherwise the program path.
    std::vector<std::string> arguments = {launch.programName.empty() ? launch.program.string() : launch.programName};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = EnvironmentFor(launch);
    // Everything execve needs is built before fork, so the child only passes ready pointers.
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const std::string program = launch.program.string();
    const std::string workingDirectory = launch.workingDirectory.string();

    int input[2], output[2], errors[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0 || pipe2(wake_, O_CLOEXEC) != 0 ||
        !MakeOutputEnds(launch.outputIsTerminal, output))
        return;
    pid_ = fork();
    if (pid_ == 0)
        BecomeTheProgram(program.c_str(), argv.data(), envp.data(), workingDirectory.c_str(), input[0], output[1],
                         errors[1]);
    // The parent drops its copies of the child's ends, so the reader sees end of file once every
    // process holding them has closed them.
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    input_ = input[1];
    streams_[0] = output[0];
    streams_[1] = errors[0];
    // When fork failed, pid_ is negative, started() is false and no reader starts.
    if (pid_ < 0) return;
    // Called directly: this glibc's <sys/pidfd.h> lacks C linkage for C++.
    processFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    reader_ = std::thread([this] { ReadAll(); });
}

ChildUnderTest::~ChildUnderTest() {
    // Closing input first lets a child that reads until end of file finish by itself.
    CloseInput();
    if (reader_.joinable()) {
        if (!WaitForExit(kEndingGrace)) {
            Signal(SIGKILL);
            WaitForExit(kEndingGrace);
        }
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex before the wake byte, so the reader sees it when it handles that
            // byte.
            stopAsked_ = true;
        }
        Wake();
        reader_.join();
    }
    // Stream descriptors are closed only after the join, since the reader polls them until then.
    for (int stream : {0, 1}) CloseStream(stream);
    for (int fd : {processFd_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
}

// The byte's value is unused; only its arrival makes the reader's poll return.
void ChildUnderTest::Wake() {
    const char byte = 0;
    (void)!write(wake_[1], &byte, 1);
}

void ChildUnderTest::CloseStream(int stream) {
    if (streams_[stream] >= 0) close(streams_[stream]);
    streams_[stream] = -1;
}

bool ChildUnderTest::ReadSome(int stream) {
    char buffer[4096];
    const ssize_t got = read(streams_[stream], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return true;
    // End of file (0) or an error closes the stream and sets it to -1, which drops it from the
    // next poll.
    if (got <= 0) {  // a pseudo-terminal ends with EIO
        CloseStream(stream);
        return false;
    }
    std::lock_guard lock(mutex_);
    collected_[stream].append(buffer, static_cast<size_t>(got));
    changed_.notify_all();
    return true;
}

// Until asked to stop: reads both streams, closes the output when asked, and
// records the end once the child has ended and its output is in.
void ChildUnderTest::ReadAll() {
    bool reaped = false;
    bool endRecorded = false;
    for (;;) {
        // A closed stream or a reaped child has fd -1, which poll ignores.
        pollfd fds[4] = {{streams_[0], POLLIN, 0},
                         {streams_[1], POLLIN, 0},
                         {wake_[0], POLLIN, 0},
                         {reaped ? -1 : processFd_, POLLIN, 0}};
        // After reaping, poll waits at most kStragglerMs, and a timeout (ready == 0) records the
        // end even while a grandchild keeps a stream open; otherwise it waits without limit.
        const int ready = poll(fds, 4, reaped && !endRecorded ? kStragglerMs : -1);
        if (ready < 0 && errno != EINTR) break;
        // A stop request wins over a pending close of the output.
        if (fds[2].revents != 0) {
            char byte;
            (void)!read(wake_[0], &byte, 1);
            std::lock_guard lock(mutex_);
            if (stopAsked_) break;
            if (closeOutputAsked_) CloseStream(0);
            // Clearing the flag and notifying releases CloseOutput's waiter.
            closeOutputAsked_ = false;
            changed_.notify_all();
        }
        for (int stream : {0, 1})
            if (fds[stream].fd >= 0 && fds[stream].revents != 0) ReadSome(stream);
        if (fds[3].fd >= 0 && fds[3].revents != 0) {
            int status = 0;
            // Reaping keeps the child from staying a zombie; a child ended by SIGKILL gives 128 +
            // 9 = 137.
            waitpid(pid_, &status, 0);
            reaped = true;
            std::lock_guard lock(mutex_);
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        const bool streamsEnded = streams_[0] < 0 && streams_[1] < 0;
        // After the end is recorded the loop keeps reading late output until both streams end or a
        // stop is asked.
        if (reaped && (streamsEnded || ready == 0)) {
            std::lock_guard lock(mutex_);
            ended_ = endRecorded = true;
            changed_.notify_all();
            if (streamsEnded) break;
        }
    }
}

void ChildUnderTest::WriteLine(std::string_view line) { WriteBytes(std::string(line) + "\n"); }

void ChildUnderTest::WriteBytes(std::string_view bytes) {
    // Stops early once input is closed or a write fails, such as EPIPE from an ended child, which
    // the ignored SIGPIPE turns into an error.
    while (!bytes.empty() && input_ >= 0) {
        const ssize_t wrote = write(input_, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
}

void ChildUnderTest::CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

void ChildUnderTest::CloseOutput() {
    std::unique_lock lock(mutex_);
    // With no reader the stream is closed here; otherwise the reader, which polls it, must close
    // it, and the caller waits until that is done or the child has ended.
    if (!reader_.joinable()) return CloseStream(0);
    closeOutputAsked_ = true;
    Wake();
    changed_.wait(lock, [&] { return !closeOutputAsked_ || ended_; });
}

void ChildUnderTest::Signal(int signal) {
    // Through the pidfd, so the signal cannot reach a new process that reused the pid.
    if (processFd_ >= 0) syscall(SYS_pidfd_send_signal, processFd_, signal, nullptr, 0);
}

bool ChildUnderTest::WaitForOutput(const std::string& text, std::optional<std::chrono::milliseconds> timeout,
                                   size_t from) {
    std::unique_lock lock(mutex_);
    // from lets a test look only past an earlier point, such as the length of an Output() taken
    // before.
    const auto found = [&] { return collected_[0].find(text, from) != std::string::npos; };
    // The wait ends on a match, on the end or on timeout, so the result is checked again.
    changed_.wait_for(lock, timeout.value_or(patience_), [&] { return found() || ended_; });
    return found();
}

bool ChildUnderTest::WaitForCount(const std::string& text, int count,
                                  std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    const auto enough = [&] {
        int found = 0;
        // The search resumes one byte after each match, so matches may overlap: "aaa" holds "aa"
        // twice.
        for (size_t at = collected_[0].find(text); at != std::string::npos && found < count;
             at = collected_[0].find(text, at + 1))
            ++found;
        return found >= count;
    };
    changed_.wait_for(lock, timeout.value_or(patience_), [&] { return enough() || ended_; });
    return enough();
}

std::string ChildUnderTest::Output() {
    std::lock_guard lock(mutex_);
    return collected_[0];
}

std::string ChildUnderTest::Errors() {
    std::lock_guard lock(mutex_);
    return collected_[1];
}

std::optional<int> ChildUnderTest::WaitForExit(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout.value_or(patience_), [&] { return ended_; });
    // exitCode_ is stored on reaping, before ended_ is set.
    return ended_ ? exitCode_ : std::nullopt;
}

}  // namespace vkr::test
