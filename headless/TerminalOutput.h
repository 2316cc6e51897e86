#pragma once
// Standard output of the headless front end: everything the GUI shows in the
// console pane (Mirai's output and the "[VKR]"/"[WARN]" lines) plus the lines
// that stand in for message boxes and labels. Texts arrive as CP936 and leave
// as UTF-8. Writes from any thread are serialised.
//
// Mirai's ANSI sequences follow "颜色渲染": "彩色" passes them through to a
// terminal and strips them off anything else (a file, a pipe, the journal),
// "单色" always strips them, "原样" always passes them through.
#include <mutex>
#include <string>
#include <string_view>

#include "console/AnsiDecoder.h"
#include "console/ConsolePaneModel.h"
#include "console/PaneOptions.h"

namespace vkr {

class TerminalOutput {
public:
    // toTerminal: standard output is a terminal.
    explicit TerminalOutput(bool toTerminal);

    void SetColourMode(ColourMode mode);

    // A pane change as it happened; a replacement prints its new text, as the
    // pane cannot be taken back on a terminal.
    void OnPaneChange(const PaneChange& change);
    // One program line of its own, e.g. "[VKR]" + text (CP936).
    void WriteLine(std::string_view cp936Line);
    // Ends an unfinished last line, so the shell's prompt starts on its own.
    void FinishLine();

private:
    void WriteLocked(std::string_view cp936);

    std::mutex mutex_;
    bool toTerminal_;
    bool keepColours_;
    AnsiDecoder decoder_;  // strips, carrying a sequence split across changes
    bool atLineStart_ = true;
    bool pendingReturn_ = false;  // a "\r" whose "\n" may come with the next piece
};

}  // namespace vkr
