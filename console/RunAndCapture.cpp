#include "console/RunAndCapture.h"

#include "platform/ChildProcess.h"
#include "platform/CodePage.h"
#include "platform/EventPump.h"

namespace vkr {
namespace {

// Longest wait on the command's output between two servings of window events
// (and two looks at the stop request).
constexpr int kWaitMs = 20;

}  // namespace

std::optional<std::string> RunAndCapture(const std::string& command, EventPump& pump, std::stop_token stop,
                                         const std::filesystem::path& workingDirectory) {
    PipeEnds pipe;
    if (!CreatePipeEnds(pipe)) {
        return std::string();
    }
    ChildProcess child;
    ChildStreams streams{.standardOutput = pipe.writeEnd.Get(), .standardError = pipe.writeEnd.Get()};
    // A group of its own, so a stop ends what the shell started too.
    bool started =
        child.Spawn({"/bin/sh", "-c", Cp936ToUtf8(command)}, streams, /*ownProcessGroup=*/true, workingDirectory);
    pipe.writeEnd.Reset();  // only the child writes, so its end shows as the pipe's end
    if (!started) {
        return std::string();
    }
    Utf8StreamDecoder decoder;
    std::string output;
    while (!stop.stop_requested()) {
        WaitForOutputOrEnd(pipe.readEnd.Get(), child.Handle(), kWaitMs);
        // Output before the exit test, so nothing written just before the end is lost.
        int waiting = BytesWaiting(pipe.readEnd.Get());
        if (waiting > 0) {
            std::string piece = ReadOnce(pipe.readEnd.Get(), waiting);
            output += decoder.Decode(piece.c_str());  // a zero byte ends the piece
        } else if (child.HasEnded()) {
            output += decoder.Finish();
            child.Release();
            return output;
        }
        pump.ServePendingEvents(0);
    }
    child.EndProcessGroup(/*graceMs=*/0, pipe.readEnd.Get());
    return std::nullopt;
}

}  // namespace vkr
