#pragma once
// Message boxes on a server: each box becomes lines on standard output, tagged
// "[WARN]" when its title warns ("警告…") and "[VKR]" otherwise, and takes its
// default (and only) answer at once. The clipboard's text is printed instead.
#include <string>

#include "platform/DialogService.h"

namespace vkr {

class TerminalOutput;

class TerminalDialogService : public DialogService {
public:
    explicit TerminalDialogService(TerminalOutput& output);

    void ShowMessage(const std::string& text, const std::string& title) override;
    void SetClipboardText(const std::string& text) override;

private:
    TerminalOutput& output_;
};

}  // namespace vkr
