/*
 * Runs one child behind an input pipe and an output pipe that carries both its standard output and
 * its standard error. Start opens both pipes, spawns the child in its own process group, and then
 * closes the parent's copies of the ends the child uses. Reads first ask BytesWaiting, so they
 * never block. Text reads pass the bytes through a streaming UTF-8 decoder, which Start resets for
 * each child. processMutex_ guards only the process object; the pipe ends are used without it.
 */
#include "console/ConsolePipe.h"

#include "platform/StandardStreams.h"

namespace vkr {
namespace {

// How long a closing child gets to end by itself before it is killed.
constexpr int kCloseGraceMs = 2000;

// Bytes taken as text end at the first zero byte.
std::string_view UpToZero(const std::string& bytes) { return bytes.c_str(); }

}  // namespace

std::string ConsolePipe::ReadBytes(int count) {
    // BytesWaiting gives -1 when there is no pipe, so a read without a started child returns
    // empty.
    if (BytesWaiting() <= 0 || count <= 0) {
        return {};
    }
    return ReadOnce(outputPipe_.readEnd.Get(), count);
}

std::string ConsolePipe::ReadText(int count) { return decoder_.Decode(UpToZero(ReadBytes(count))); }

std::string ConsolePipe::ReadAvailableBytes() { return ReadBytes(BytesWaiting()); }

std::string ConsolePipe::ReadAvailableText() { return decoder_.Decode(UpToZero(ReadAvailableBytes())); }

bool ConsolePipe::WriteBytes(std::string_view data) {
    // Empty data returns false without touching the pipe.
    return !data.empty() && WriteAll(inputPipe_.writeEnd.Get(), data);
}

bool ConsolePipe::WriteText(std::string_view text) { return WriteBytes(Cp936ToUtf8(text)); }

bool ConsolePipe::WriteLine(std::string& line) {
    // Only an exact "\r\n" ending is left alone; a line that ends in a bare "\n" gets "\r\n" added
    // after it.
    if (!line.ends_with("\r\n")) {
        line += "\r\n";
    }
    return WriteText(line);
}

bool ConsolePipe::Start(const std::string& commandLine, const std::filesystem::path& workingDirectory, int showState) {
    std::lock_guard lock(processMutex_);
    if (process_.IsStarted()) {
        // An earlier child is ended while its pipes are still open, since EndProcessGroup is
        // handed the output read end.
        process_.EndProcessGroup(kCloseGraceMs, outputPipe_.readEnd.Get());
    }
    ReleasePipes();
    if (!OpenPipe(inputPipe_) || !OpenPipe(outputPipe_)) {
        ReleasePipes();
        return false;
    }
    // A fresh decoder keeps a partial character left by the previous child out of the new child's
    // output.
    decoder_ = Utf8StreamDecoder();
    bool started = process_.Spawn(SplitCommandLine(Cp936ToUtf8(commandLine)), BuildStartupInfo(showState),
                                  /*ownProcessGroup=*/true, workingDirectory);
    // The child holds its own ends now; keeping ours would hide the end of its output.
    inputPipe_.readEnd.Reset();
    outputPipe_.writeEnd.Reset();
    // After a failed spawn every end is released, leaving the object as it was before any Start.
    if (!started) {
        ReleasePipes();
    }
    return started;
}

bool ConsolePipe::OpenPipe(PipeRecord& record) { return CreatePipeEnds(record); }

ChildStreams ConsolePipe::BuildStartupInfo(int showState) const {
    // Output and error share the output pipe's write end, so both arrive in the one stream the
    // reader copies into the pane.
    return ChildStreams{.showState = showState,
                        .standardInput = inputPipe_.readEnd.Get(),
                        .standardOutput = outputPipe_.writeEnd.Get(),
                        .standardError = outputPipe_.writeEnd.Get()};
}

bool ConsolePipe::IsRunning() {
    std::lock_guard lock(processMutex_);
    return !process_.HasEnded();
}

std::optional<int> ConsolePipe::ExitCode() const {
    std::lock_guard lock(processMutex_);
    return process_.ExitCode();
}

bool ConsolePipe::Close() {
    std::lock_guard lock(processMutex_);
    // The pipes are released whatever EndProcessGroup reports, and its result is what Close
    // returns.
    bool ended = process_.EndProcessGroup(kCloseGraceMs, outputPipe_.readEnd.Get());
    ReleasePipes();
    return ended;
}

int ConsolePipe::BytesWaiting() const { return vkr::BytesWaiting(outputPipe_.readEnd.Get()); }

long long ConsolePipe::GetPosition() const { return MoveFilePointer(outputPipe_.readEnd.Get(), 0, 3); }

bool ConsolePipe::Seek(std::optional<int> origin, long long distance) {
    return MoveFilePointer(outputPipe_.readEnd.Get(), distance, origin.value_or(1)) != -1;
}

NativeHandle ConsolePipe::GetStdOutput() { return static_cast<NativeHandle>(StandardStream::Output); }

NativeHandle ConsolePipe::GetStdInput() { return static_cast<NativeHandle>(StandardStream::Input); }

NativeHandle ConsolePipe::GetStdError() { return static_cast<NativeHandle>(StandardStream::Error); }

bool ConsolePipe::WaitForOutput(int timeoutMs) {
    // The handle is copied under the lock and the wait runs without it, so IsRunning and ExitCode
    // are not held up for as long as timeoutMs.
    NativeHandle processHandle;
    {
        std::lock_guard lock(processMutex_);
        processHandle = process_.Handle();
    }
    return WaitForOutputOrEnd(outputPipe_.readEnd.Get(), processHandle, timeoutMs);
}

void ConsolePipe::ReleasePipes() {
    inputPipe_.writeEnd.Reset();
    inputPipe_.readEnd.Reset();
    outputPipe_.writeEnd.Reset();
    outputPipe_.readEnd.Reset();
}

}  // namespace vkr
