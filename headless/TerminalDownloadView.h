#pragma once
// The Download window's labels as lines on standard output: the entry being
// fetched and its file name, its progress at every tenth of the file, and the
// final status. A download of unknown length reports only its end.
#include <string>

#include "update/DownloadView.h"

namespace vkr {

class TerminalOutput;

class TerminalDownloadView : public DownloadView {
public:
    explicit TerminalDownloadView(TerminalOutput& output);

    void SetQueueText(const std::string& text) override;
    void SetProgress(const std::string& text, double percent) override;
    void SetFileName(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void CloseWindow() override {}

private:
    TerminalOutput& output_;
    int reportedTenths_ = -1;
};

}  // namespace vkr
