#pragma once
// Launches Mirai again when it ended without being asked to, on the restart
// policy's backoff; each restart leaves a WARN log line with Mirai's exit
// status, and giving up leaves one "[WARN]" pane line. An intentional stop
// never gets here: the host reports only ends that no stop or launch caused,
// and a restart that a stop or launch overtook does nothing.
#include <cstdint>
#include <mutex>
#include <optional>

#include "console/ConsoleServices.h"
#include "console/RestartPolicy.h"

namespace vkr {

class ConsoleHost;
class RestartScheduler;

class AutoRestart {
public:
    AutoRestart(ConsoleHost& host, ConsoleServices services, RestartScheduler& scheduler);

    void OnMiraiEnded(std::optional<int> exitCode, std::uint64_t run);

private:
    ConsoleHost& host_;
    ConsoleServices services_;
    RestartScheduler& scheduler_;
    std::mutex mutex_;
    RestartPolicy policy_;
};

}  // namespace vkr
