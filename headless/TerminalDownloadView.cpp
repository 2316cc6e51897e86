/*
 * Prints the download's labels as "[VKR]" lines. Progress is printed only when it reaches a new
 * tenth, and each new queue entry resets the count, so every file reports again from the start.
 */
#include "headless/TerminalDownloadView.h"

#include "headless/TerminalOutput.h"
#include "platform/CodePage.h"

namespace vkr {

TerminalDownloadView::TerminalDownloadView(TerminalOutput& output) : output_(output) {}

void TerminalDownloadView::SetQueueText(const std::string& text) {
    reportedTenths_ = -1;
    output_.WriteLine("[VKR]" + Utf8ToCp936("下载 ") + text);
}

void TerminalDownloadView::SetProgress(const std::string& text, double percent) {
    if (percent < 0) return;
    // Example: 47.5% gives 4 and is printed; a later 49% gives 4 again and is skipped. A negative
    // percent prints nothing.
    const int tenths = static_cast<int>(percent / 10.0);
    if (tenths <= reportedTenths_) return;
    reportedTenths_ = tenths;
    output_.WriteLine("[VKR]" + text);
}

void TerminalDownloadView::SetFileName(const std::string& text) { output_.WriteLine("[VKR]" + text); }

void TerminalDownloadView::SetStatusText(const std::string& text) { output_.WriteLine("[VKR]" + text); }

}  // namespace vkr
