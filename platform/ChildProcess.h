#pragma once
// Child processes on Linux, in the shape the console host expects of the
// platform: a process that can be waited on with a timeout and ended with
// everything it started. The pipes a child talks through are in Pipe.h.
//
// Every descriptor made here is close-on-exec, so a child holds only the pipe
// ends handed to it as its standard streams; when it (and whatever it started)
// ends, the parent sees the end of its output.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/Pipe.h"

namespace vkr {

// Standard streams of a new child, borrowed from their owners for the spawn.
// A null standard input reads /dev/null; standard output and error must be given.
struct ChildStreams {
    int showState = 0;  // kept for callers; a Linux child has no window to show
    NativeHandle standardInput = kNullHandle;
    NativeHandle standardOutput = kNullHandle;
    NativeHandle standardError = kNullHandle;
};

// Splits a command line into program and arguments: blanks separate words,
// double quotes group blanks into a word and are dropped.
// R"(java -cp "./libs/*" Main)" => {"java", "-cp", "./libs/*", "Main"}.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// A started child. It owns the descriptor that shows the process's end; the
// process itself is left alone when the object goes (EndProcessGroup ends it).
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up on PATH) with argv, the given streams, the
    // parent's environment and default signal handling, working in
    // workingDirectory (empty: this process's current directory).
    // ownProcessGroup: the child leads a new process group, so it can be
    // ended with everything it started. False when it could not be started.
    bool Spawn(const std::vector<std::string>& argv, const ChildStreams& streams, bool ownProcessGroup,
               const std::filesystem::path& workingDirectory = {});

    bool IsStarted() const { return processId_ > 0; }
    // Readable (for poll) once the process has ended; null when not started.
    NativeHandle Handle() const { return processHandle_.Get(); }

    // True once the process has ended; collects it without waiting and
    // remembers that. False when it was never started.
    bool HasEnded();
    // How the ended process ended: its exit code, or 128 + the signal that
    // ended it (as shells report it); std::nullopt while it runs or when it
    // was collected elsewhere.
    std::optional<int> ExitCode() const { return exitCode_; }
    // Ends the child's process group (the child alone when it has none):
    // SIGTERM, then up to graceMs for the child to end and its output to close
    // (output is read and dropped meanwhile, so no one blocks writing to it),
    // then SIGKILL for whatever is left. Collects the child and releases the
    // handle. True when a started child is gone.
    bool EndProcessGroup(int graceMs, NativeHandle output);

    // Releases the process handle and forgets the process (which is left alone).
    void Release();

private:
    FileDescriptor processHandle_;
    int processId_ = 0;
    bool ownsGroup_ = false;
    bool ended_ = false;
    std::optional<int> exitCode_;
};

}  // namespace vkr
