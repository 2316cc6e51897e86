#pragma once
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace vkr {

class EventPump;

// Runs command through "/bin/sh -c" (standard input /dev/null) in
// workingDirectory (empty: this process's current directory) and returns
// everything it wrote to standard output and standard error until it ended,
// as CP936 text. Waits on the output with a short timeout and serves pending
// window events between waits, so a window stays responsive without a busy
// loop. "" when the command could not be started.
//
// stop: once a stop is requested (by a window event served meanwhile, or by
// another thread), the command and everything it started are killed at once
// and std::nullopt is returned: nothing of a cancelled capture is used.
// RunAndCapture("java -version", pump) => "openjdk version \"15.0.2\" ...".
std::optional<std::string> RunAndCapture(const std::string& command, EventPump& pump, std::stop_token stop = {},
                                         const std::filesystem::path& workingDirectory = {});

}  // namespace vkr
