/*
 * Checks CommandHistory's Up/Down walk. Older(draft) steps back from the newest entry and
 * remembers the box text. Newer steps forward and hands that draft back once past the newest
 * entry. Both return nullopt when there is nowhere to move, and Add ends any walk in progress.
 * Walk turns a key string into the sequence of results.
 */
#include "console/CommandHistory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vkr {
namespace {

// Walks with a key string: 'u' for Up (with the box text "draft"), 'd' for Down.
std::vector<std::optional<std::string>> Walk(CommandHistory& history, const std::string& keys) {
    std::vector<std::optional<std::string>> shown;
    for (char key : keys) shown.push_back(key == 'u' ? history.Older("draft") : history.Newer());
    return shown;
}

TEST(CommandHistory, UpAndDownWalkTheEnteredLinesAndReturnToTheDraft) {
    CommandHistory history;
    // The "" is dropped and the second "second" is not kept, leaving first, second, third.
    for (const char* line : {"first", "second", "", "second", "third"}) history.Add(line);
    // Trace: u×4 gives third, second, first, first. Then d×5 gives second, third, the draft, and
    // nullopt twice.
    EXPECT_EQ(Walk(history, "uuuuddddd"),
              (std::vector<std::optional<std::string>>{"third", "second", "first", "first", "second", "third", "draft",
                                                       std::nullopt, std::nullopt}))
        << "empty and repeated lines are not kept; the oldest stays put";
}

TEST(CommandHistory, NothingEnteredGivesNothing) {
    CommandHistory history;
    EXPECT_EQ(Walk(history, "ud"), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

TEST(CommandHistory, EnteringALineEndsTheWalk) {
    CommandHistory history;
    history.Add("a");
    history.Add("b");
    EXPECT_EQ(history.Older("x"), "b");
    EXPECT_EQ(history.Older("x"), "a");
    // Add resets the walk, so the next Older starts at the newest entry again, and Newer returns
    // the new draft "y".
    history.Add("a");
    EXPECT_EQ(history.Older("y"), "a") << "a fresh walk starts at the newest";
    EXPECT_EQ(history.Newer(), "y");
}

TEST(CommandHistory, KeepsTheLastHundredLines) {
    CommandHistory history;
    // 105 lines with a 100-line limit keep line6 through line105; 150 Older calls stop at the
    // oldest.
    for (int i = 1; i <= 105; ++i) history.Add("line" + std::to_string(i));
    std::optional<std::string> oldest;
    for (int i = 0; i < 150; ++i) oldest = history.Older("");
    EXPECT_EQ(oldest, "line6");
}

}  // namespace
}  // namespace vkr
