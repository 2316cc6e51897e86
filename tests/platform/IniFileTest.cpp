/*
 * Tests the profile-string reader and writer on real files. A write rewrites the whole file with
 * CRLF line ends and matches section and key names without regard to case. It keeps other
 * sections, keys and comments, and puts a new key after the last key of its section. When the path
 * cannot be read as a file, the write fails and touches nothing. Reads give nullopt for a missing
 * file, section or key, and strip the spaces and quotes around a value.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "tests/common/TempDir.h"

namespace vkr {
namespace {

TEST(IniFile, WriteCreatesFileAndSectionThenReadsBack) {
    test::TempDir dir;
    auto file = dir.path() / "QQ.vkr";
    ASSERT_TRUE(WriteProfileString(file, "QQ", "Account", "123456"));
    EXPECT_EQ(*ReadWholeFile(file), "[QQ]\r\nAccount=123456\r\n");
    EXPECT_EQ(ReadProfileString(file, "qq", "ACCOUNT"), "123456");
}

TEST(IniFile, WriteKeepsOtherSectionsKeysAndComments) {
    test::TempDir dir;
    auto file = dir.path() / "QQ.vkr";
    ASSERT_TRUE(
        WriteWholeFile(file, "; note\r\n[Other]\r\nx=1\r\n[qq]\r\naccount=1\r\nname=bot\r\n\r\n[Tail]\r\ny=2\r\n"));
    // The key line takes the spelling given here (account becomes Account). The [qq] header keeps
    // its own spelling, and the value keeps its leading space.
    ASSERT_TRUE(WriteProfileString(file, "QQ", "Account", " 42"));
    EXPECT_EQ(*ReadWholeFile(file),
              "; note\r\n[Other]\r\nx=1\r\n[qq]\r\nAccount= 42\r\nname=bot\r\n\r\n[Tail]\r\ny=2\r\n");
    ASSERT_TRUE(WriteProfileString(file, "Tail", "z", "3"));
    EXPECT_EQ(ReadProfileString(file, "tail", "Z"), "3");
    EXPECT_EQ(ReadProfileString(file, "Other", "x"), "1");
}

TEST(IniFile, NewKeyGoesAtEndOfItsSection) {
    test::TempDir dir;
    auto file = dir.path() / "a.ini";
    ASSERT_TRUE(WriteWholeFile(file, "[A]\nk=1\n\n[B]\nm=2\n"));
    ASSERT_TRUE(WriteProfileString(file, "a", "n", "5"));
    // The LF-only input comes back with CRLF on every line. n=5 lands after k=1 but before the
    // blank line that separates the sections.
    EXPECT_EQ(*ReadWholeFile(file), "[A]\r\nk=1\r\nn=5\r\n\r\n[B]\r\nm=2\r\n");
}

TEST(IniFile, MissingFileSectionOrKeyReadsAsNothing) {
    test::TempDir dir;
    auto file = dir.path() / "a.ini";
    EXPECT_EQ(ReadProfileString(file, "A", "k"), std::nullopt);
    ASSERT_TRUE(WriteWholeFile(file, "[A]\r\nk = \"quoted value\" \r\n"));
    EXPECT_EQ(ReadProfileString(file, "A", "k"), "quoted value");
    EXPECT_EQ(ReadProfileString(file, "B", "k"), std::nullopt);
    EXPECT_EQ(ReadProfileString(file, "A", "other"), std::nullopt);
}

TEST(IniFile, UnreadableFileIsNeverReplaced) {
    // A folder where the file should be cannot be read, even by root.
    test::TempDir dir;
    auto file = dir.path() / "a.ini";
    ASSERT_TRUE(CreateFolder(file));
    ASSERT_TRUE(WriteWholeFile(file / "inside", "kept"));
    EXPECT_FALSE(WriteProfileString(file, "A", "k", "2"));
    EXPECT_EQ(*ReadWholeFile(file / "inside"), "kept");
}

}  // namespace
}  // namespace vkr
