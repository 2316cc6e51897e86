#pragma once
// What the pane widget still has to show: the model's changes, decoded into
// pieces of styled text and line moves. Filled on whichever thread changed the
// model, taken by the UI thread in steps of a bounded number of lines.
//
// It never holds more lines than the pane keeps: under a flood, text that
// would leave the pane before it is shown is dropped here, and the widget is
// told to start over instead. Not thread-safe; the pane guards it.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/AnsiDecoder.h"
#include "console/PaneOptions.h"

namespace vkr {

struct PanePiece {
    enum class Kind : uint8_t {
        Text,    // text (CP936, no line break or "\r") in its style
        Return,  // a lone "\r": what follows overwrites the line from its start
        Break,   // a line break: a new line at the end
    };
    Kind kind = Kind::Text;
    std::string text;
    AnsiStyle style;
};

struct PaneStep {
    bool clearFirst = false;  // empty the widget before showing the pieces
    std::vector<PanePiece> pieces;
};

class PaneUpdateQueue {
public:
    // The mode applies to text added from now on; the limit at once.
    void ApplyOptions(const PaneOptions& options);
    ColourMode Mode() const { return mode_; }

    // An appended text continues the last; a replacement starts over.
    void AddAppended(std::string_view text);
    void AddReplacement(std::string_view text);

    // The oldest pieces up to and including the maxBreaks-th line break
    // (everything when fewer are waiting).
    PaneStep Take(size_t maxBreaks);
    bool Empty() const { return pieces_.empty() && !clearFirst_; }

private:
    void AddText(std::string_view text, const AnsiStyle& style);
    void AddPiece(PanePiece::Kind kind);
    void DropLinesBeyondLimit();

    ColourMode mode_ = PaneOptions{}.colourMode;
    size_t maxLines_ = static_cast<size_t>(PaneOptions{}.maxLines);
    AnsiDecoder decoder_;
    std::deque<PanePiece> pieces_;
    size_t breaks_ = 0;  // Break pieces waiting
    bool clearFirst_ = false;
};

}  // namespace vkr
