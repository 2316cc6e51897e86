/*
 * Keeps entered lines oldest first and walks them with an optional index, saving the box's text as
 * a draft when a walk begins.
 */
#include "console/CommandHistory.h"

namespace vkr {

void CommandHistory::Add(const std::string& line) {
    position_.reset();
    draft_.clear();
    if (line.empty() || (!lines_.empty() && lines_.back() == line)) return;
    lines_.push_back(line);
    // At most kKeptLines remain; the oldest is dropped first.
    if (lines_.size() > kKeptLines) lines_.pop_front();
}

std::optional<std::string> CommandHistory::Older(const std::string& current) {
    if (lines_.empty()) return std::nullopt;
    if (!position_) {
        draft_ = current;
        // The first Up shows the newest line; further Ups stop at the oldest and keep returning
        // it.
        position_ = lines_.size() - 1;
    } else if (*position_ > 0) {
        --*position_;
    }
    return lines_[*position_];
}

std::optional<std::string> CommandHistory::Newer() {
    if (!position_) return std::nullopt;
    if (*position_ + 1 < lines_.size()) {
        ++*position_;
        return lines_[*position_];
    }
    position_.reset();
    return std::move(draft_);
}

}  // namespace vkr
