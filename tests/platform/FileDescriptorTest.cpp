/*
 * Checks the descriptor wrapper's ownership rules against the kernel itself. A move hands the
 * number over without closing it, and a move-assignment closes what the target held. Release gives
 * the number up unclosed, and destruction closes it. Pipe ends come back already owned and marked
 * close-on-exec.
 */
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "platform/Pipe.h"

namespace vkr {
namespace {

// fcntl(F_GETFD) returns -1 for a number that names no open descriptor, so this reads the state
// without changing it.
bool IsOpen(NativeHandle handle) { return ::fcntl(handle, F_GETFD) != -1; }

NativeHandle OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(FileDescriptor, ClosesWhatItOwnsExactlyOnce) {
    const NativeHandle first = OpenNull();
    {
        FileDescriptor owner(first);
        FileDescriptor moved(std::move(owner));
        EXPECT_FALSE(owner.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
        EXPECT_EQ(moved.Get(), first);
        EXPECT_TRUE(IsOpen(first));
    }
    EXPECT_FALSE(IsOpen(first)) << "closed when its owner went";

    FileDescriptor owner(OpenNull());
    const NativeHandle replaced = owner.Get();
    FileDescriptor other(OpenNull());
    const NativeHandle kept = other.Get();
    owner = std::move(other);
    EXPECT_FALSE(IsOpen(replaced)) << "a move into an owner closes what it held";
    EXPECT_EQ(owner.Get(), kept);

    const NativeHandle released = owner.Release();
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_TRUE(IsOpen(released)) << "released, not closed";
    ::close(released);
}

TEST(FileDescriptor, PipeEndsAreOwnedAndCloseOnExec) {
    NativeHandle read = kNullHandle;
    NativeHandle write = kNullHandle;
    {
        PipeEnds ends;
        ASSERT_TRUE(CreatePipeEnds(ends));
        read = ends.readEnd.Get();
        write = ends.writeEnd.Get();
        EXPECT_TRUE(::fcntl(read, F_GETFD) & FD_CLOEXEC);
        EXPECT_TRUE(::fcntl(write, F_GETFD) & FD_CLOEXEC);
        ASSERT_TRUE(WriteAll(write, "ping"));
        // The four bytes written sit unread in the pipe, and ReadOnce with a limit of 10 returns
        // just those four.
        EXPECT_EQ(BytesWaiting(read), 4);
        EXPECT_EQ(ReadOnce(read, 10), "ping");
    }
    EXPECT_FALSE(IsOpen(read));
    EXPECT_FALSE(IsOpen(write));
}

}  // namespace
}  // namespace vkr
