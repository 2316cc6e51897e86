/*
 * Refreshes the stored update-source list by fetching the list URL. When a pump is given, the
 * fetch runs on a worker while the window keeps serving events. The answer must have a 2xx status,
 * a non-empty body after Utf8ToAnsi and no UpdateList::Problem before it is written to
 * "\MConfig\source.vkr". Each failure logs an error, shows its reason and returns false before
 * anything is written. Only a stored list shows the success message.
 */
#include "update/UpdateSource.h"

#include <cctype>

#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/DialogService.h"
#include "platform/FileSystem.h"
#include "platform/RunDirectory.h"
#include "update/FetchPage.h"
#include "update/RunWhileServingEvents.h"
#include "update/TextCodec.h"
#include "update/UpdateEndpoints.h"
#include "update/UpdateList.h"

namespace vkr {
namespace {

// Only the first three characters count: "200 OK" and "204" pass, while "301", "20" and "" fail.
bool IsSuccessStatus(const std::string& statusText) {
    return statusText.size() >= 3 && statusText[0] == '2' && std::isdigit(static_cast<unsigned char>(statusText[1])) &&
           std::isdigit(static_cast<unsigned char>(statusText[2]));
}

void ReportFailure(DialogService& dialogs, LogWriter& log, const std::string& reason) {
    log.Write(Utf8ToCp936("Update source refresh failed: ") + reason, LogLevel::Error);
    dialogs.ShowMessage(Utf8ToCp936("更新源失败，已保留原有的源\r\n原因：") + reason, Utf8ToCp936("提示"));
}

}  // namespace

bool RefreshUpdateSource(DialogService& dialogs, LogWriter& log, const UpdateEndpoints& endpoints,
                         const RunDirectory& runDirectory, EventPump* eventPump, int timeoutSeconds) {
    log.Write("Carrying out Update", LogLevel::Info);
    log.Write(Utf8ToCp936("Updating new information from：") + endpoints.updateHost, LogLevel::Notice);
    const std::filesystem::path target = runDirectory.Path("\\MConfig\\source.vkr");

    FetchPageOptions options;
    options.timeoutSeconds = timeoutSeconds;
    FetchPageOutputs outputs;
    // outputs is captured by reference, and RunWhileServingEvents joins its worker before
    // returning, so the status and body are complete when read below.
    const auto fetch = [&] { FetchPage(endpoints.SourceListUrl(), options, &outputs); };
    if (eventPump)
        RunWhileServingEvents(*eventPump, fetch);
    else
        fetch();
    if (!IsSuccessStatus(outputs.statusText)) {
        // An empty status text, left when no answer arrived, is reported as the server not
        // answering.
        ReportFailure(dialogs, log, outputs.statusText.empty() ? Utf8ToCp936("服务器无应答") : outputs.statusText);
        return false;
    }
    const std::string list = Utf8ToAnsi(outputs.responseBody);
    if (list.empty()) {
        ReportFailure(dialogs, log, Utf8ToCp936("服务器返回了空的源"));
        return false;
    }
    // A captive portal or a broken server answers 200 with a page: only a list may replace the list.
    if (const std::string problem = UpdateList(list).Problem(); !problem.empty()) {
        ReportFailure(dialogs, log, problem);
        return false;
    }
    // This is the last check, so a write failure still leaves the success message unshown and
    // returns false.
    if (!WriteWholeFile(target, list)) {
        ReportFailure(dialogs, log, Utf8ToCp936("无法写入 ") + Utf8ToCp936(target.string()));
        return false;
    }
    dialogs.ShowMessage(
        Utf8ToCp936("更新源成功，已成功更新至Velkorin最新源\r\n若有需要请在超级管理锁开启情况下启用第三方源"),
        Utf8ToCp936("提示"));
    return true;
}

}  // namespace vkr
