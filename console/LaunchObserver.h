#pragma once
// What happens around a launch besides Mirai itself: the front ends hand the
// console host one observer (the launch routine of the program settings).
#include <cstdint>
#include <optional>

namespace vkr {

class LaunchObserver {
public:
    virtual ~LaunchObserver() = default;
    // On the launching thread, after an earlier Mirai was stopped and before
    // the new one is started.
    virtual void BeforeStart() = 0;
    // On the launching thread, once Mirai reports that it has started or the
    // launch wait ends, whichever comes first; not when Mirai has already ended.
    virtual void MiraiStarted() = 0;
    // On the launching thread, as the launch's last step before the command box
    // is enabled again; serverFound: the HTTP API's address was read.
    virtual void LaunchFinished(bool serverFound) = 0;
    // On a thread of the host's own: Mirai ended without being asked to (no
    // stop sequence, no new launch). run identifies the launch for Relaunch.
    virtual void MiraiEnded(std::optional<int> exitCode, std::uint64_t run) = 0;
};

}  // namespace vkr
