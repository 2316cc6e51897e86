#pragma once
// What the download run writes into the Download window. Texts are CP936.
#include <string>

namespace vkr {

class DownloadView {
public:
    virtual ~DownloadView() = default;
    // "透明标签5": "i/N" at the start of each entry.
    virtual void SetQueueText(const std::string& text) = 0;
    // "透明标签4": "37.50%" during a download (restarting at "00.00%" for each
    // entry); percent in 0..100, or a negative value when the server sent no
    // length (the text then counts the bytes).
    virtual void SetProgress(const std::string& text, double percent) = 0;
    // "透明标签2": the current entry's file name, at the start of each entry.
    virtual void SetFileName(const std::string& text) = 0;
    // "透明标签8": "已完成" when every entry arrived, "部分失败…" otherwise.
    virtual void SetStatusText(const std::string& text) = 0;
    // Closes the window (after a completed run).
    virtual void CloseWindow() = 0;
};

}  // namespace vkr
