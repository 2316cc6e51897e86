#include "headless/TerminalOutput.h"

#include "platform/CodePage.h"
#include "platform/StandardStreams.h"

namespace vkr {

TerminalOutput::TerminalOutput(bool toTerminal) : toTerminal_(toTerminal), keepColours_(toTerminal) {}

void TerminalOutput::SetColourMode(ColourMode mode) {
    std::lock_guard lock(mutex_);
    keepColours_ = mode == ColourMode::Raw || (mode == ColourMode::Colour && toTerminal_);
}

void TerminalOutput::OnPaneChange(const PaneChange& change) {
    std::lock_guard lock(mutex_);
    if (change.kind == PaneChange::Kind::Replaced) {
        decoder_.Reset();
        if (change.text.empty()) return;
        if (!atLineStart_) WriteLocked("\n");
    }
    WriteLocked(keepColours_ ? change.text : decoder_.Strip(change.text));
}

void TerminalOutput::WriteLine(std::string_view cp936Line) {
    std::lock_guard lock(mutex_);
    if (!atLineStart_) WriteLocked("\n");
    WriteLocked(cp936Line);
    WriteLocked("\n");
}

void TerminalOutput::FinishLine() {
    std::lock_guard lock(mutex_);
    if (!atLineStart_) WriteLocked("\n");
}

// "\r\n" becomes "\n" (a log file or the journal has no use for the "\r");
// a program message's leading line break is dropped when the output already
// stands at the start of a line, so no empty line appears between messages.
void TerminalOutput::WriteLocked(std::string_view cp936) {
    std::string text;
    text.reserve(cp936.size() + 1);
    for (char c : cp936) {
        if (pendingReturn_) {
            pendingReturn_ = false;
            if (c == '\n') {
                if (!atLineStart_) text += '\n';
                atLineStart_ = true;
                continue;
            }
            text += '\r';
            atLineStart_ = true;
        }
        if (c == '\r') {
            pendingReturn_ = true;
            continue;
        }
        text += c;
        atLineStart_ = c == '\n';
    }
    if (!text.empty()) WriteStandardStream(StandardStream::Output, Cp936ToUtf8(text));
}

}  // namespace vkr
