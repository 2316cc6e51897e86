/*
 * Ends leftover shells and Java runtimes that belong to this run directory, then restarts Mirai
 * through the host. The run directory is canonicalised once at construction, and each candidate's
 * working directory is canonicalised the same way before the two are compared.
 */
#include "console/PortRepair.h"

#include "console/ConsoleHost.h"
#include "console/ConsolePaneModel.h"
#include "log/LogWriter.h"
#include "platform/RunDirectory.h"

namespace vkr {
namespace {

// When weakly_canonical fails, the path is kept as given, so the comparison still runs instead of
// failing.
std::filesystem::path Canonical(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(path, error);
    return error ? path : result;
}

}  // namespace

PortRepair::PortRepair(ConsoleHost& host, ConsoleServices services)
    : host_(host), services_(services), runDirectory_(Canonical(services.runDirectory.Folder())) {}

const std::vector<std::string>& PortRepair::TargetNames() {
    static const std::vector<std::string> names{"sh", "java"};
    return names;
}

void PortRepair::Run() {
    ClearLeftovers();
    services_.log.Write("Edited new ServerKey", LogLevel::Notice);
    host_.Stop();
    host_.Launch();
    services_.log.Write("VKR restarted");
    services_.log.Write("Refresh new ServerKey");
}

void PortRepair::ClearLeftovers() {
    services_.pane.Append("\r\n[VKR]VKR is fixing the httpapi");
    EndLeftovers();
    services_.pane.Replace("");
    services_.pane.Append("\r\n[VKR]httpapi is fixed");
    services_.pane.Append("\r\n[VKR]Reload VKR...");
}

int PortRepair::EndLeftovers() {
    int ended = 0;
    const ProcessFilter ours = [this](const ProcessEntry& entry) { return BelongsToRunDirectory(entry); };
    // Each pass ends at most one process per name, so 20 passes can end up to 40; repeating finds
    // the next match once the previous one is gone.
    for (int pass = 0; pass < kPasses; ++pass) {
        for (const std::string& name : TargetNames()) {
            if (EndProcess(FindProcessId(name, false, ours))) ++ended;
        }
    }
    return ended;
}

bool PortRepair::BelongsToRunDirectory(const ProcessEntry& entry) const {
    // This process is never ended; processes it started count even when they work in another
    // folder.
    if (entry.pid == CurrentProcessId()) return false;
    if (DescendsFrom(entry.pid, CurrentProcessId())) return true;
    std::optional<std::filesystem::path> cwd = ProcessWorkingDirectory(entry.pid);
    return cwd && Canonical(*cwd) == runDirectory_;
}

}  // namespace vkr
