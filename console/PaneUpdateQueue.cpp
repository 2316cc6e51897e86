#include "console/PaneUpdateQueue.h"

namespace vkr {

void PaneUpdateQueue::ApplyOptions(const PaneOptions& options) {
    mode_ = options.colourMode;
    maxLines_ = options.maxLines > 0 ? static_cast<size_t>(options.maxLines) : 0;
    DropLinesBeyondLimit();
}

void PaneUpdateQueue::AddReplacement(std::string_view text) {
    pieces_.clear();
    breaks_ = 0;
    clearFirst_ = true;
    decoder_.Reset();
    AddAppended(text);
}

void PaneUpdateQueue::AddAppended(std::string_view text) {
    if (mode_ == ColourMode::Raw) {
        AddText(text, AnsiStyle{});
    } else {
        for (const AnsiSpan& span : decoder_.Decode(text))
            AddText(span.text, mode_ == ColourMode::Colour ? span.style : AnsiStyle{});
    }
    DropLinesBeyondLimit();
}

// Splits at "\r" and "\n" (neither occurs inside a CP936 character).
void PaneUpdateQueue::AddText(std::string_view text, const AnsiStyle& style) {
    while (!text.empty()) {
        const size_t stop = text.find_first_of("\r\n");
        const std::string_view run = text.substr(0, stop);
        if (!run.empty()) {
            if (!pieces_.empty() && pieces_.back().kind == PanePiece::Kind::Text && pieces_.back().style == style) {
                pieces_.back().text.append(run);
            } else {
                pieces_.push_back(PanePiece{PanePiece::Kind::Text, std::string(run), style});
            }
        }
        if (stop == std::string_view::npos) return;
        AddPiece(text[stop] == '\n' ? PanePiece::Kind::Break : PanePiece::Kind::Return);
        text.remove_prefix(stop + 1);
    }
}

// A return right before a break changes nothing on the screen; it is left out.
void PaneUpdateQueue::AddPiece(PanePiece::Kind kind) {
    const bool afterReturn = !pieces_.empty() && pieces_.back().kind == PanePiece::Kind::Return;
    if (kind == PanePiece::Kind::Break) {
        ++breaks_;
        if (afterReturn) {
            pieces_.back().kind = kind;
            return;
        }
    } else if (afterReturn) {
        return;
    }
    pieces_.push_back(PanePiece{kind, {}, {}});
}

// With more breaks waiting than the pane keeps lines, everything up to the
// first of them would leave the pane at once, and so would what it shows now.
void PaneUpdateQueue::DropLinesBeyondLimit() {
    if (maxLines_ == 0) return;
    while (breaks_ > maxLines_) {
        while (pieces_.front().kind != PanePiece::Kind::Break) pieces_.pop_front();
        pieces_.pop_front();
        --breaks_;
        clearFirst_ = true;
    }
}

PaneStep PaneUpdateQueue::Take(size_t maxBreaks) {
    PaneStep step;
    step.clearFirst = clearFirst_;
    clearFirst_ = false;
    size_t taken = 0;
    while (!pieces_.empty() && taken < maxBreaks) {
        if (pieces_.front().kind == PanePiece::Kind::Break) {
            ++taken;
            --breaks_;
        }
        step.pieces.push_back(std::move(pieces_.front()));
        pieces_.pop_front();
    }
    return step;
}

}  // namespace vkr
