/*
 * Installs SIGINT and SIGTERM handlers that each write the signal's number as one byte into a
 * non-blocking pipe, which an event loop watches and drains with TakeSignal. The handler reaches
 * the write end through a file-scope atomic that the constructor sets and the destructor clears,
 * so only one instance may be live at a time.
 */
#include "platform/SignalPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace vkr {
namespace {

// Stays -1 while no pipe is live, and the handler then writes nothing.
std::atomic<int> signalWriteEnd{-1};

// Async-signal-safe: one write of one byte, errno kept for the interrupted code.
void OnSignal(int number) {
    const int savedErrno = errno;
    const int fd = signalWriteEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // The write end is non-blocking, so a full pipe loses this byte rather than stalling the
        // handler.
        [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

SignalPipe::SignalPipe() {
    PipeEnds ends;
    if (!CreatePipeEnds(ends) || ::fcntl(ends.readEnd.Get(), F_SETFL, O_NONBLOCK) != 0 ||
        ::fcntl(ends.writeEnd.Get(), F_SETFL, O_NONBLOCK) != 0) {
        // On failure no handler is installed and valid() stays false.
        return;
    }
    ends_ = std::move(ends);
    signalWriteEnd.store(ends_.writeEnd.Get());
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &oldInterrupt_);
    sigaction(SIGTERM, &action, &oldTerminate_);
}

SignalPipe::~SignalPipe() {
    if (!valid()) return;
    sigaction(SIGINT, &oldInterrupt_, nullptr);
    sigaction(SIGTERM, &oldTerminate_, nullptr);
    signalWriteEnd.store(-1);  // before the pipe ends close with their owner
}

int SignalPipe::TakeSignal() {
    unsigned char byte = 0;
    while (true) {
        const ssize_t got = ::read(ends_.readEnd.Get(), &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return 0;
    }
}

}  // namespace vkr
