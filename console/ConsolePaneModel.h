#pragma once
// The console pane's text, kept by the core so the launch sequence can read it
// and any thread can add to it. Appends are serialised; each change is handed
// to the listener (the Qt pane, which mirrors it on the UI thread) in order.
//
// The text is kept as it arrived, escape sequences included. Lines end at
// "\n"; at most the line limit of them is kept (the last, unfinished line
// counts once it holds something), older lines leave from the front.
// Appending costs the length of the addition, not of the whole pane: the text
// lives in fixed-size blocks, so a growing pane is never copied to a new
// buffer, and lines leaving free whole blocks.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "console/PaneOptions.h"

namespace vkr {

struct PaneChange {
    enum class Kind { Appended, Replaced };
    Kind kind;
    std::string text;   // the addition, or the whole new text
    uint64_t sequence;  // increases by one per change
};

class ConsolePaneModel {
public:
    using Listener = std::function<void(const PaneChange&)>;

    // Adds the program's text at the end. Program messages start with "\r\n";
    // right after a finished line that "\r\n" is left out, since the message
    // is on a line of its own already. Adding nothing notifies nobody.
    void Append(std::string_view text);
    // Adds the child's output as it arrived. After a program message's line it
    // starts on a new line, so output never continues a message.
    void AppendOutput(std::string_view chunk);
    // Replaces the whole text (also with an empty one); always notifies.
    void Replace(std::string_view text);
    // The line limit (0: no limit) applies at once; the colour mode is the
    // pane's business.
    void ApplyOptions(const PaneOptions& options);

    std::string Text() const;
    size_t Size() const;
    // Byte index of the first needle at or after from; std::string::npos when absent.
    size_t Find(std::string_view needle, size_t from = 0) const;

    // The listener runs on the thread that made the change, under the model's
    // lock, so changes reach it in order; it must not call back into the model.
    void SetListener(Listener listener);
    // Hands the listener the whole text as a replacement (with the current
    // sequence number), so it can start over in step with the model.
    void ResendToListener();

    // Further listeners beside the one above (the launch sequence watches for
    // output that arrives late), under the same rules. RemoveWatcher takes the
    // id AddWatcher returned; once it returns, the watcher is not called again.
    int AddWatcher(Listener watcher);
    void RemoveWatcher(int id);

private:
    static constexpr size_t kBlockSize = size_t{1} << 20;

    void AddLocked(std::string_view text, bool openMessageLine);
    void AppendLocked(std::string_view text);
    void CountLinesLocked(std::string_view text);
    void TrimLocked();
    void DropFrontLocked(size_t bytes);
    void ClearLocked();
    bool EndsWithLineBreakLocked() const;
    std::string TextLocked() const;
    size_t FindLocked(std::string_view needle, size_t from) const;
    void Notify(const PaneChange& change);

    mutable std::mutex mutex_;
    std::deque<std::string> blocks_;  // each holds at most kBlockSize bytes
    size_t front_ = 0;                // where the kept text starts in the first block
    size_t size_ = 0;                 // bytes kept
    std::deque<size_t> lineLengths_;  // of the kept finished lines, "\n" included
    size_t openLineLength_ = 0;       // bytes after the last "\n"
    size_t maxLines_ = static_cast<size_t>(PaneOptions{}.maxLines);
    bool messageLineOpen_ = false;  // the text ends in a program message's unfinished line
    uint64_t sequence_ = 0;
    Listener listener_;
    std::map<int, Listener> watchers_;
    int nextWatcherId_ = 1;
};

}  // namespace vkr
