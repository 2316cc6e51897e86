#pragma once
// Standard output of the headless front end: everything the GUI shows in the
// console pane (Mirai's output and the "[VKR]"/"[WARN]" lines) plus the lines
// that stand in for message boxes and labels. Texts arrive as CP936 and leave
// as UTF-8. Writes from any thread are serialised.
#include <mutex>
#include <string>
#include <string_view>

#include "console/ConsolePaneModel.h"

namespace vkr {

class TerminalOutput {
public:
    // keepColours: pass Mirai's ANSI sequences through (standard output is a terminal).
    explicit TerminalOutput(bool keepColours);

    // A pane change as it happened; a replacement prints its new text, as the
    // pane cannot be taken back on a terminal.
    void OnPaneChange(const PaneChange& change);
    // One program line of its own, e.g. "[VKR]" + text (CP936).
    void WriteLine(std::string_view cp936Line);
    // Ends an unfinished last line, so the shell's prompt starts on its own.
    void FinishLine();

    bool keepsColours() const { return keepColours_; }

private:
    void WriteLocked(std::string_view cp936);

    std::mutex mutex_;
    bool keepColours_;
    bool atLineStart_ = true;
    bool pendingReturn_ = false;  // a "\r" whose "\n" may come with the next piece
};

}  // namespace vkr
