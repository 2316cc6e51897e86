#include "platform/FileDescriptor.h"

#include <unistd.h>

namespace vkr {

void FileDescriptor::Reset(NativeHandle handle) noexcept {
    const NativeHandle old = std::exchange(handle_, handle);
    // Not retried on EINTR: on Linux the descriptor is released either way.
    if (old != kNullHandle && old != handle) ::close(old);
}

}  // namespace vkr
