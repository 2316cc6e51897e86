/*
 * Downloads each entry of the run directory's MConfig\source.vkr list into libs, or into plugins
 * for entry 4. Entries with an unsafe name are refused, and files whose SHA-256 already matches
 * are skipped. Otherwise each share link is resolved to a download link, and the file is
 * downloaded straight to its target or, when a digest is given, through a resumable .part file
 * that is checked before it is renamed. Failures are collected and reported together by Finish,
 * but a failed resolution ends the run at once.
 */
#include "update/DownloadRun.h"

#include <charconv>
#include <system_error>

#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/DialogService.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/RunDirectory.h"
#include "support/JsonView.h"
#include "update/DownloadView.h"
#include "update/FileDigest.h"
#include "update/RawRequest.h"
#include "update/RunWhileServingEvents.h"
#include "update/TextCodec.h"

namespace vkr {
namespace {

// List entry number 4 goes under plugins; every other entry goes under libs.
constexpr int kPluginEntry = 4;

// Locale-independent "12.34".
std::string TwoDecimals(double value) {
    char text[64];
    // to_chars ignores the locale, so the point is always '.', e.g. 0.5 gives "0.50".
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

std::string TransferFailureReason(int result, long httpStatus) {
    switch (result) {
        case InetTransfer::kUrlFailed:
            // A positive HTTP status means the server answered with a refusal, which is reported
            // with its code; otherwise the connection itself is reported as failed.
            return httpStatus > 0 ? Cp936("服务器拒绝了请求（HTTP ") + std::to_string(httpStatus) + Cp936("）")
                                  : Cp936("无法连接服务器");
        case InetTransfer::kLocalFileFailed: return Cp936("无法写入本地文件");
        case InetTransfer::kReadFailed: return Cp936("连接中断，文件不完整");
        case InetTransfer::kCancelled: return Cp936("已取消");
        default: return Cp936("无法建立传输（结果代码 ") + std::to_string(result) + Cp936("）");
    }
}

}  // namespace

DownloadRun::DownloadRun(DownloadView& view, DialogService& dialogs, EventPump& eventPump, LogWriter& log,
                         UpdateEndpoints endpoints, RunDirectory runDirectory)
    : view_(view),
      dialogs_(dialogs),
      eventPump_(eventPump),
      log_(log),
      endpoints_(std::move(endpoints)),
      runDirectory_(std::move(runDirectory)) {}

std::filesystem::path DownloadRun::Path(const std::string& backslashPath) const {
    return runDirectory_.Path(backslashPath);
}

// Accepts only relative names that stay inside the folder. It refuses a leading slash or
// backslash, a drive prefix like "C:x.jar", any ".." component and a trailing separator. For
// example, "a/../b" fails on "..", and "a/b/" fails on its empty last part. "a//b" passes, because
// its empty part is not the last.
bool DownloadRun::IsSafeFileName(const std::string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t from = 0;
    // from moves one past each separator, so the part after the last separator is checked too; the
    // loop ends once from passes the size.
    while (from <= name.size()) {
        size_t end = name.find_first_of("\\/", from);
        if (end == std::string::npos) end = name.size();
        const std::string_view part(name.data() + from, end - from);
        if (part == ".." || (part.empty() && end == name.size())) return false;
        from = end + 1;
    }
    return true;
}

std::string DownloadRun::ProgressText(int64_t total, int64_t received) {
    // With an unknown total, the amount is shown in KB: 1536 bytes gives "1.50 KB" after the
    // prefix. Otherwise a percentage is shown: 512 of 2048 gives "25.00%".
    if (total <= 0) return Cp936("已下载 ") + TwoDecimals(static_cast<double>(received) / 1024.0) + " KB";
    return TwoDecimals(static_cast<double>(received) * 100.0 / static_cast<double>(total)) + "%";
}

void DownloadRun::Cancel() {
    // Outside Run there is nothing to cancel; Run clears the flag again when it starts.
    if (!running_) return;
    cancelled_ = true;
    if (transfer_) transfer_->Cancel();
}

void DownloadRun::ShowProgress(int64_t total, int64_t received) {
    const double percent = total > 0 ? static_cast<double>(received) * 100.0 / static_cast<double>(total) : -1.0;
    view_.SetProgress(ProgressText(total, received), percent);
}

std::string DownloadRun::Resolve(const std::string& shareLink) {
    RawRequestOptions options;
    // The request gets cancelled_ as its cancel check, so a Cancel during resolution can stop it.
    options.cancelCheck = [this] { return cancelled_.load(); };
    std::string answer;
    RunWhileServingEvents(eventPump_, [&] { answer = RawRequest(endpoints_.ResolveUrl(shareLink), options); });
    return answer;
}

// The transfer reports every chunk on its own thread; the window shows the
// latest figures at display rate (redrawing for every chunk would cost more
// than the transfer itself), and always the last ones.
int DownloadRun::Transfer(const std::string& link, const std::filesystem::path& path,
                          std::optional<int64_t> resumeOffset) {
    // The transfer's thread writes these and showLatest reads them, hence the atomics. received
    // starts at -1, equal to shown, so nothing is drawn before the first chunk.
    std::atomic<int64_t> total{0};
    std::atomic<int64_t> received{-1};
    int64_t shown = -1;
    const auto showLatest = [&] {
        // A click that came before the transfer began is repeated until it lands.
        if (cancelled_) transfer_->Cancel();
        if (received == shown) return;
        shown = received;
        ShowProgress(total, shown);
    };
    int result = 0;
    RunWhileServingEvents(
        eventPump_,
        [&] {
            result = transfer_->HttpDownload(
                link, path,
                [&](int64_t t, int64_t r, int64_t, int64_t) {
                    total = t;
                    received = r;
                },
                resumeOffset);
        },
        showLatest);
    // One last call after the transfer returns shows the final figures even when the periodic
    // calls missed them.
    showLatest();
    return result;
}

bool DownloadRun::IsUpToDate(const std::filesystem::path& target, const std::string& sha256) const {
    // An empty digest never counts as up to date, so entries without sha256 are always downloaded
    // again.
    return !sha256.empty() && PathExists(target) && Sha256OfFile(target) == sha256;
}

std::string DownloadRun::DownloadFresh(const std::string& link, const std::filesystem::path& target) {
    const int result = Transfer(link, target, std::nullopt);
    return result == InetTransfer::kFinished ? std::string()
                                             : TransferFailureReason(result, transfer_->lastHttpStatus());
}

std::string DownloadRun::DownloadVerified(const std::string& link, const std::filesystem::path& target,
                                          const std::string& sha256) {
    std::filesystem::path part = target;
    part += ".part";
    // Resume mode continues whatever an earlier, dropped run left in the part file.
    const int result = Transfer(link, part, 0);
    // A cancel returns at once and keeps the part file for a later run.
    if (result == InetTransfer::kCancelled) return TransferFailureReason(result, transfer_->lastHttpStatus());
    // A part file that was already whole gets a 416 from the server: the digest decides, not the status.
    if (Sha256OfFile(part) == sha256) {
        std::error_code error;
        std::filesystem::rename(part, target, error);
        return error ? Cp936("无法写入本地文件") : std::string();
    }
    // A failed transfer whose part file does not match yet leaves that file to be resumed next
    // time.
    if (result != InetTransfer::kFinished)
        return TransferFailureReason(result, transfer_->lastHttpStatus());  // the part file is kept
    std::error_code error;
    // A finished transfer with the wrong digest is discarded rather than resumed.
    std::filesystem::remove(part, error);
    return Cp936("校验值不符（文件已丢弃）");
}

std::string DownloadRun::DownloadEntry(int entry, const std::string& link, const UpdateEntry& item) {
    const std::string folder = entry == kPluginEntry ? "\\plugins\\" : "\\libs\\";
    const std::filesystem::path target = Path(folder + item.fileName);
    const std::string reason =
        item.sha256.empty() ? DownloadFresh(link, target) : DownloadVerified(link, target, item.sha256);
    // Failures caused by a cancel are not logged as errors.
    if (!reason.empty() && !cancelled_)
        log_.Write(Cp936("下载失败：第") + std::to_string(entry) + Cp936("项 ") + item.fileName + Cp936("，链接 ") +
                       link + Cp936("，原因：") + reason,
                   LogLevel::Error);
    return reason;
}

std::string DownloadRun::FailureList() const {
    std::string list;
    // One line per failure, e.g. "3 (name.jar)：reason".
    for (const Failure& failure : failures_)
        list += "\r\n" + std::to_string(failure.entry) + " (" + failure.fileName + Cp936(")：") + failure.reason;
    return list;
}

void DownloadRun::ShowFinalStatus(int count) {
    if (cancelled_)
        view_.SetStatusText(Cp936("已取消"));
    else if (failures_.empty())
        view_.SetStatusText(Cp936("已完成"));
    else
        view_.SetStatusText(Cp936("部分失败（") + std::to_string(failures_.size()) + "/" + std::to_string(count) +
                            Cp936("）"));
}

DownloadOutcome DownloadRun::Finish(int count) {
    ShowFinalStatus(count);
    // A cancel takes precedence over failures; only a full success closes the window.
    if (cancelled_) {
        log_.Write(Cp936("下载已取消"), LogLevel::Warn);
        dialogs_.ShowMessage(Cp936("下载已取消") + (failures_.empty() ? "" : Cp936("，未完成的条目：") + FailureList()),
                             Cp936("信息"));
        return DownloadOutcome::Cancelled;
    }
    if (!failures_.empty()) {
        dialogs_.ShowMessage(Cp936("以下") + std::to_string(failures_.size()) + "/" + std::to_string(count) +
                                 Cp936("个条目未能下载：") + FailureList() + Cp936("\r\n详情请看查Log文件"),
                             Cp936("信息"));
        return DownloadOutcome::SomeFailed;
    }
    dialogs_.ShowMessage(Cp936("自动更新完成！"), Cp936("信息"));
    view_.CloseWindow();
    return DownloadOutcome::Completed;
}

DownloadOutcome DownloadRun::Run() {
    // A second Run while one is active returns at once.
    if (running_) return DownloadOutcome::NothingToDo;
    JsonView answerView;
    InetTransfer transfer;
    transfer_ = &transfer;
    running_ = true;
    cancelled_ = false;
    failures_.clear();
    // Declared after transfer, so it is destroyed first and transfer_ is cleared, together with
    // running_, before the object it points to goes away, on every return path.
    struct Reset {
        DownloadRun& run;
        ~Reset() {
            run.running_ = false;
            run.transfer_ = nullptr;
        }
    } reset{*this};

    // A missing source.vkr is read as empty text.
    const UpdateList list(ReadWholeFile(Path("\\MConfig\\source.vkr")).value_or(""));
    const int count = list.EntryCount();
    // With no entries, neither libs nor plugins is created.
    if (count <= 0) return DownloadOutcome::NothingToDo;
    CreateFolder(Path("\\libs"));
    CreateFolder(Path("\\plugins"));

    for (int entry = 1; entry <= count && !cancelled_; ++entry) {
        const UpdateEntry item = list.Entry(entry);
        view_.SetQueueText(std::to_string(entry) + "/" + std::to_string(count));
        view_.SetFileName(item.fileName);
        view_.SetProgress("00.00%", 0);
        // Lets the view show the new entry before the work on it starts.
        eventPump_.ServePendingEvents(0);
        if (!IsSafeFileName(item.fileName)) {
            log_.Write(Cp936("拒绝下载：第") + std::to_string(entry) + Cp936("项的文件名 \"") + item.fileName +
                           Cp936("\" 会写到 libs/plugins 目录之外"),
                       LogLevel::Error);
            failures_.push_back({entry, item.fileName, Cp936("文件名不安全")});
            continue;
        }
        const std::string folder = entry == kPluginEntry ? "\\plugins\\" : "\\libs\\";
        if (IsUpToDate(Path(folder + item.fileName), item.sha256)) {
            view_.SetProgress(Cp936("已是最新"), 100);
            log_.Write(Cp936("已是最新，跳过：第") + std::to_string(entry) + Cp936("项 ") + item.fileName,
                       LogLevel::Info);
            continue;
        }

        // The resolve answer is converted from UTF-8 before parsing.
        const std::string answer = Utf8ToAnsi(Resolve(item.shareLink));
        // break, not return, so that Finish still reports the cancel.
        if (cancelled_) break;
        const bool parsed = answerView.Parse(answer);
        const std::string code = parsed ? answerView.GetText("code") : std::string();
        // Any code other than "200", or an unparsable answer, stops the whole run: later entries
        // are not tried and Finish is not called.
        if (code != "200") {
            const std::string message = parsed ? answerView.GetText("msg") : std::string();
            log_.Write(Cp936("更新失败，错误代码：") + code + "\r\n" + message, LogLevel::Error);
            failures_.push_back(
                {entry, item.fileName, Cp936("解析失败：") + (parsed ? code + " " + message : Cp936("无应答"))});
            ShowFinalStatus(count);
            dialogs_.ShowMessage(Cp936("未知错误，详情请看查Log文件\r\n未能下载：") + FailureList(), Cp936("信息："));
            return DownloadOutcome::ResolutionFailed;
        }
        if (std::string reason = DownloadEntry(entry, answerView.GetText("dow"), item); !reason.empty())
            failures_.push_back({entry, item.fileName, std::move(reason)});
    }
    return Finish(count);
}

}  // namespace vkr
