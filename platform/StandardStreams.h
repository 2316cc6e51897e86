#pragma once
// The process's own standard input, output and error, as a terminal front end
// uses them: raw bytes, no stdio buffering between them and the descriptors.
#include <string>
#include <string_view>

namespace vkr {

// The values are the streams' descriptors.
enum class StandardStream { Input = 0, Output = 1, Error = 2 };

// True when the stream is a terminal (colours are then worth keeping).
bool IsTerminal(StandardStream stream);

struct InputChunk {
    std::string bytes;
    bool ended = false;  // end of input (or an error that ends it)
};

// One read of what standard input has now; call when it is readable, so the
// read does not wait (a regular file or /dev/null is always readable).
InputChunk ReadStandardInput();

// Writes all of bytes; false when the stream has gone away (a closed pipe).
bool WriteStandardStream(StandardStream stream, std::string_view bytes);

// From now on a write to a pipe nobody reads fails instead of ending the
// process with SIGPIPE, so a reader that goes away (a pager closed early)
// cannot skip the close steps and leave Mirai behind.
void IgnoreBrokenPipes();

}  // namespace vkr
