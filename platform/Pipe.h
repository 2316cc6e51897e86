#pragma once
// Anonymous pipes and the reads, writes and waits the console host makes on
// them: reads that never block when nothing waits, writes that survive a
// reader that has gone, and waits with a timeout.
//
// The functions borrow the descriptors they are given and never close them;
// the ends of a pipe are owned by its PipeEnds.
#include <string>
#include <string_view>

#include "platform/FileDescriptor.h"

namespace vkr {

struct PipeEnds {
    FileDescriptor writeEnd;
    FileDescriptor readEnd;
};

// Makes a pipe with both ends close-on-exec, replacing (and closing) what ends
// held. False, ends unchanged, on failure.
bool CreatePipeEnds(PipeEnds& ends);

// Bytes that can be read from handle now without blocking; -1 when the query fails.
int BytesWaiting(NativeHandle handle);
// One read call of up to count bytes; empty on failure or end of data.
std::string ReadOnce(NativeHandle handle, int count);
// Writes all of data; false when any write fails. A reader that has gone away
// gives false, not a SIGPIPE for the whole program.
bool WriteAll(NativeHandle handle, std::string_view data);
// Blocks until handle has bytes or reached its end, at most timeoutMs.
bool WaitReadable(NativeHandle handle, int timeoutMs);

// Blocks until output has bytes waiting or the process behind processHandle
// ended, at most timeoutMs; true when one of them holds. An output that has
// reached its end does not wake the wait (its child may live on without it).
bool WaitForOutputOrEnd(NativeHandle output, NativeHandle processHandle, int timeoutMs);

// Moves the file pointer of handle: origin 1 from the start, 2 from the end,
// 3 from the current position; anything else counts as 1. Returns the new
// position, or -1 when the handle cannot seek (a pipe, a null handle).
long long MoveFilePointer(NativeHandle handle, long long distance, int origin);

}  // namespace vkr
