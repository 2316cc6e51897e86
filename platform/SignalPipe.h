#pragma once
// SIGINT and SIGTERM turned into bytes on a pipe, so an event loop can watch
// a descriptor and run its close steps on its own thread, outside the signal
// handler. One instance per process; the handlers are restored when it goes.
#include <csignal>

#include "platform/Pipe.h"

namespace vkr {

class SignalPipe {
public:
    SignalPipe();  // installs the handlers for SIGINT and SIGTERM
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    bool valid() const { return ends_.readEnd.IsOpen(); }
    // Becomes readable when a signal has arrived.
    int ReadDescriptor() const { return ends_.readEnd.Get(); }
    // The oldest signal number not yet taken; 0 when none is pending (never blocks).
    int TakeSignal();

private:
    PipeEnds ends_;
    struct sigaction oldInterrupt_ = {};
    struct sigaction oldTerminate_ = {};
};

}  // namespace vkr
