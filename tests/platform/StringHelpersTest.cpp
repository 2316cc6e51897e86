#include "platform/StringHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace vkr {
namespace {

TEST(ReplaceAll, ReplacesLeftToRightAndNeverInsideWhatItPutIn) {
    struct Case {
        std::string text, from, to, result;
        size_t count;
    } cases[] = {
        {"a$Kb$K", "$K", "key", "akeybkey", 2},
        {"aaa", "aa", "b", "ba", 1},  // no overlapping matches
        {"ab", "a", "aa", "aab", 1},  // the replacement holds from: not replaced again
        {"abc", "", "x", "abc", 0},   // an empty from replaces nothing
        {"abc", "z", "x", "abc", 0},
        {"\xC4\xE3\xBA\xC3", "\xBA\xC3", "", "\xC4\xE3", 1},  // bytes, not characters
    };
    for (Case c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.count) << c.result;
        EXPECT_EQ(c.text, c.result);
    }
}

TEST(EqualsIgnoreCase, FoldsAsciiLettersOnly) {
    EXPECT_TRUE(EqualsIgnoreCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(EqualsIgnoreCase("Content-Length", "Content-Lengt"));
    EXPECT_TRUE(EqualsIgnoreCase("", ""));
    // 0xC1 and 0xE1 differ by 0x20 like 'A' and 'a', but are not letters.
    EXPECT_FALSE(EqualsIgnoreCase("\xC1", "\xE1"));
    EXPECT_EQ(LowerAscii("Java.EXE \xC4\xE3"), "java.exe \xC4\xE3");
}

}  // namespace
}  // namespace vkr
