/*
 * Thin loops over raw reads and writes on descriptors 0, 1 and 2 that retry after EINTR and turn
 * every other outcome into a simple result.
 */
#include "platform/StandardStreams.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vkr {

bool IsTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

InputChunk ReadStandardInput() {
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) return {std::string(buffer, static_cast<size_t>(got)), false};
        if (got < 0 && errno == EINTR) continue;
        // When a non-blocking input has nothing yet, the chunk is empty but not ended.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
        return {{}, true};
    }
}

bool WriteStandardStream(StandardStream stream, std::string_view bytes) {
    const int fd = static_cast<int>(stream);
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        // A zero-byte write or any other error, such as EPIPE once SIGPIPE is ignored, means the
        // stream is gone.
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vkr
