#pragma once
// The command box's memory of entered lines: Up walks to older ones, Down back
// to newer ones and finally to what was being typed before the walk began.
// Keeps the last 100 lines; empty lines and a repeat of the newest are not kept.
#include <deque>
#include <optional>
#include <string>

namespace vkr {

class CommandHistory {
public:
    static constexpr size_t kKeptLines = 100;

    // A line was entered; the walk starts afresh.
    void Add(const std::string& line);
    // The line to show for Up; current is the box's text, kept as the draft
    // when the walk begins. std::nullopt when there is nothing older.
    std::optional<std::string> Older(const std::string& current);
    // The line to show for Down: a newer one, then the draft; std::nullopt
    // when no walk is under way.
    std::optional<std::string> Newer();

private:
    std::deque<std::string> lines_;   // oldest first
    std::optional<size_t> position_;  // index into lines_ while walking
    std::string draft_;
};

}  // namespace vkr
