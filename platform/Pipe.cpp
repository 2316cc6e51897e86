/*
 * Thin wrappers over pipe2, ioctl, read, write, poll and lseek on borrowed descriptors.
 * CreatePipeEnds is the only function that hands new descriptors over, passing them to
 * FileDescriptor owners through Reset. Interrupted calls are repeated through RetryOnInterrupt.
 * WriteAll is the exception: it loops on its own so it can stop at the first real failure and deal
 * with SIGPIPE.
 */
#include "platform/Pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/RetryOnInterrupt.h"

namespace vkr {

bool CreatePipeEnds(PipeEnds& ends) {
    int fds[2];
    // O_CLOEXEC is set in the same call that creates the pipe, so no exec in another thread can
    // inherit an end before the flag is on.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    ends.readEnd.Reset(fds[0]);
    ends.writeEnd.Reset(fds[1]);
    return true;
}

int BytesWaiting(NativeHandle handle) {
    int waiting = 0;
    // FIONREAD reports the bytes queued in the pipe; a read of that many does not block.
    if (ioctl(handle, FIONREAD, &waiting) != 0) {
        return -1;
    }
    return waiting;
}

std::string ReadOnce(NativeHandle handle, int count) {
    if (handle == kNullHandle || count <= 0) {
        return {};
    }
    std::string buffer(static_cast<size_t>(count), '\0');
    ssize_t got = RetryOnInterrupt([&] { return read(handle, buffer.data(), buffer.size()); });
    // A failed read (-1) and end of data (0) both leave the buffer empty, so callers cannot tell
    // them apart.
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return buffer;
}

bool WriteAll(NativeHandle handle, std::string_view data) {
    if (handle == kNullHandle) {
        return false;
    }
    // A write to a pipe whose reader has gone raises SIGPIPE, which would end
    // the whole program: hold it back on this thread and swallow it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previousMask;
    // With SIGPIPE blocked, a write to a pipe whose reader has gone fails with EPIPE instead of
    // ending the program. The previous mask is restored before returning.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending before this call is not ours, and it must not be consumed
    // below.
    bool pipeSignalWasPending = sigismember(&pending, SIGPIPE) == 1;

    bool ok = true;
    while (!data.empty()) {
        ssize_t written = write(handle, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 cannot make progress, so it ends the loop as a failure instead of
        // spinning.
        if (written <= 0) {
            ok = false;
            break;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    // The failed write left its own SIGPIPE pending on this thread. Taking it with a zero timeout
    // keeps it from firing once the mask is restored.
    if (!ok && errno == EPIPE && !pipeSignalWasPending) {
        timespec noWait{0, 0};
        RetryOnInterrupt([&] { return sigtimedwait(&pipeSignal, nullptr, &noWait); });
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return ok;
}

bool WaitReadable(NativeHandle handle, int timeoutMs) {
    pollfd entry{handle, POLLIN, 0};
    return RetryOnInterrupt([&] { return poll(&entry, 1, timeoutMs); }) > 0;
}

bool WaitForOutputOrEnd(NativeHandle output, NativeHandle processHandle, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    NativeHandle watchedOutput = output;
    while (true) {
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entries[2] = {{watchedOutput, POLLIN, 0}, {processHandle, POLLIN, 0}};
        int ready = RetryOnInterrupt(
            [&] { return poll(entries, 2, static_cast<int>(std::max<long long>(remaining.count(), 0))); });
        if (ready <= 0) {
            return false;
        }
        // POLLIN on the output with no bytes waiting means the output reached its end; the next
        // pass polls without it.
        if (entries[1].revents != 0 || BytesWaiting(watchedOutput) > 0) {
            return true;
        }
        watchedOutput = kNullHandle;  // at its end: from now on only the process can wake us
    }
}

long long MoveFilePointer(NativeHandle handle, long long distance, int origin) {
    int whence = SEEK_SET;
    if (origin == 2) {
        whence = SEEK_END;
    } else if (origin == 3) {
        whence = SEEK_CUR;
    }
    // Origin 1, and any value other than 2 or 3, falls through to SEEK_SET. A -1 from lseek is
    // returned as it is.
    return lseek(handle, static_cast<off_t>(distance), whence);
}

}  // namespace vkr
