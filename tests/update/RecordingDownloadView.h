/*
 * Records every call the download logic makes on its view, so tests can compare the sequence of
 * texts shown.
 */
#pragma once
// A recording stand-in for the download window.
#include <string>
#include <vector>

#include "update/DownloadView.h"

namespace vkr::test {

class RecordingView : public DownloadView {
public:
    void SetQueueText(const std::string& text) override { queue.push_back(text); }
    void SetProgress(const std::string& text, double) override {
        progress.push_back(text);
        // Stores the queue text that was current at each progress update, or empty if none was set
        // yet.
        queueAtProgress.push_back(queue.empty() ? "" : queue.back());
    }
    void SetFileName(const std::string& text) override { fileNames.push_back(text); }
    void SetStatusText(const std::string& text) override { status = text; }
    void CloseWindow() override { ++closed; }

    std::vector<std::string> queue;
    std::vector<std::string> progress;
    std::vector<std::string> queueAtProgress;
    std::vector<std::string> fileNames;
    std::string status;
    int closed = 0;
};

}  // namespace vkr::test
