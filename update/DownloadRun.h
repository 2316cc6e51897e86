#pragma once
// The download run behind the Download window's button "下载": for each entry
// of "\MConfig\source.vkr" it asks the share-link resolution service for the
// direct link and downloads the file into "\libs\" (entry 4: "\plugins\").
//
// Compared with a run that only looks at the resolution: every failed download
// is logged as an ERROR line and the run ends with a message naming each
// failed entry and why (the completion message only when every entry
// arrived); a file name that would leave "\libs\" or "\plugins\" (a ".." part,
// an absolute path, a drive letter) is refused and counted as failed.
//
// An entry that publishes a digest ("Sha256") is skipped when the file in
// place already has it, and is otherwise downloaded into "<name>.part": a
// dropped download keeps that file and the next run continues it with a
// range request; the result replaces the file only when its digest matches,
// and a mismatch is discarded and reported. An entry without a digest is
// downloaded afresh and replaces the file only when the transfer finished.
//
// Runs on the UI thread; each network exchange (resolution, download) runs
// beside it while the event pump is served and the progress shown about 30
// times a second, so the window repaints and "取消" works at any moment
// (connecting, redirecting, between chunks) without redrawing slowing the
// transfer.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/RunDirectory.h"
#include "update/InetTransfer.h"
#include "update/UpdateEndpoints.h"
#include "update/UpdateList.h"

namespace vkr {

class DialogService;
class DownloadView;
class EventPump;
class LogWriter;

enum class DownloadOutcome {
    NothingToDo,       // N is 0 or less, or no list
    Completed,         // every entry stored or up to date; window closed
    ResolutionFailed,  // the service gave no direct link; later entries not tried
    SomeFailed,        // all entries tried, at least one not stored
    Cancelled,
};

class DownloadRun {
public:
    // runDirectory: the tree holding "MConfig", "libs", "plugins".
    DownloadRun(DownloadView& view, DialogService& dialogs, EventPump& eventPump, LogWriter& log,
                UpdateEndpoints endpoints, RunDirectory runDirectory);

    DownloadOutcome Run();
    // From the window's "取消" button while Run is active; no effect otherwise.
    void Cancel();
    bool running() const { return running_; }

    // True when name stays inside its folder: not empty, not absolute, no
    // drive letter, no ".." part (either slash separates parts).
    static bool IsSafeFileName(const std::string& name);
    // "37.50%" for 375 of 1000 bytes; total 0 counts the bytes instead.
    static std::string ProgressText(int64_t total, int64_t received);

private:
    struct Failure {
        int entry;
        std::string fileName;
        std::string reason;  // in words, CP936
    };

    std::filesystem::path Path(const std::string& backslashPath) const;
    // "" when the entry is in place afterwards, otherwise why not.
    std::string DownloadEntry(int entry, const std::string& link, const UpdateEntry& item);
    std::string DownloadVerified(const std::string& link, const std::filesystem::path& target,
                                 const std::string& sha256);
    std::string DownloadFresh(const std::string& link, const std::filesystem::path& target);
    bool IsUpToDate(const std::filesystem::path& target, const std::string& sha256) const;
    std::string Resolve(const std::string& shareLink);
    int Transfer(const std::string& link, const std::filesystem::path& path, std::optional<int64_t> resumeOffset);
    void ShowProgress(int64_t total, int64_t received);
    std::string FailureList() const;
    DownloadOutcome Finish(int count);
    void ShowFinalStatus(int count);

    DownloadView& view_;
    DialogService& dialogs_;
    EventPump& eventPump_;
    LogWriter& log_;
    UpdateEndpoints endpoints_;
    RunDirectory runDirectory_;
    InetTransfer* transfer_ = nullptr;
    std::vector<Failure> failures_;
    bool running_ = false;
    std::atomic<bool> cancelled_{false};
};

}  // namespace vkr
