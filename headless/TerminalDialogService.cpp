#include "headless/TerminalDialogService.h"

#include <string_view>

#include "headless/TerminalOutput.h"
#include "platform/CodePage.h"

namespace vkr {
namespace {

bool IsWarning(const std::string& title) { return title.starts_with(Utf8ToCp936("警告")); }

}  // namespace

TerminalDialogService::TerminalDialogService(TerminalOutput& output) : output_(output) {}

// Every line of the box carries the tag, so a reader of the journal sees
// which message it belongs to.
void TerminalDialogService::ShowMessage(const std::string& text, const std::string& title) {
    const std::string tag = IsWarning(title) ? "[WARN]" : "[VKR]";
    std::string_view rest = text;
    while (true) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        output_.WriteLine(tag + std::string(line));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

void TerminalDialogService::SetClipboardText(const std::string& text) {
    output_.WriteLine("[VKR]" + Utf8ToCp936("已复制：") + text);
}

}  // namespace vkr
