#pragma once
// For the platform's own implementation files: repeats a system call that a
// signal interrupted (result -1 with errno EINTR).
#include <cerrno>

namespace vkr {

template <typename Call>
auto RetryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

}  // namespace vkr
