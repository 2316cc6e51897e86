// The Settings and Task windows' files: written, read back, values that
// cannot be understood, and an existing file that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "console/ProgramSettings.h"
#include "console/TaskList.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/RunDirectory.h"
#include "tests/common/TempDir.h"

namespace vkr {
namespace {

// Every setting the Settings window keeps, in one comparable value.
std::tuple<ColourMode, int, bool, bool, bool> Fields(const ProgramSettings& settings) {
    // A tuple makes all five fields comparable and printable in one EXPECT_EQ.
    return {settings.pane.colourMode, settings.pane.maxLines, settings.portSelfCheck, settings.accountSelfCheck,
            settings.autoRestart};
}

class ProgramFilesTest : public ::testing::Test {
protected:
    // Paths come from the classes' own kFile names, so the tests follow wherever those files live.
    std::filesystem::path SettingsPath() const { return NativePath(dir_.path(), ProgramSettings::kFile); }
    std::filesystem::path TaskPath() const { return NativePath(dir_.path(), TaskList::kFile); }
    void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WriteWholeFile(path, bytes));
    }
    // A folder where the file should be: it exists, and reading it fails.
    void MakeUnreadable(const std::filesystem::path& path) { std::filesystem::create_directories(path / "inside"); }

    // A fresh temporary directory for each test, so no file carries over.
    test::TempDir dir_;
};

TEST_F(ProgramFilesTest, MissingSettingsFileGivesTheDefaults) {
    ProgramSettings::Loaded loaded = ProgramSettings::Load(dir_.path());
    EXPECT_EQ(loaded.state, ProgramSettings::FileState::Missing);
    // The defaults: colour, a 10000-line limit, and all three switches off.
    EXPECT_EQ(Fields(loaded.settings), std::make_tuple(ColourMode::Colour, 10000, false, false, false));
}

TEST_F(ProgramFilesTest, SavedSettingsReadBackAndKeepTheFilesOtherLines) {
    // A section the settings do not own, which Save must leave in place.
    WriteFile(SettingsPath(), "[Other]\r\nKeep=me\r\n");
    ProgramSettings saved;
    // A limit of 0 is a value of its own and must survive the round trip.
    saved.pane = {ColourMode::Raw, 0};
    saved.portSelfCheck = true;
    saved.accountSelfCheck = true;
    saved.autoRestart = true;
    ASSERT_TRUE(saved.Save(dir_.path()));

    ProgramSettings::Loaded loaded = ProgramSettings::Load(dir_.path());
    EXPECT_EQ(loaded.state, ProgramSettings::FileState::Read);
    EXPECT_EQ(Fields(loaded.settings), std::make_tuple(ColourMode::Raw, 0, true, true, true));
    EXPECT_EQ(ReadProfileString(SettingsPath(), "Other", "Keep"), "me");

    // A second save over the file it wrote replaces the earlier values.
    saved.pane = {ColourMode::Mono, 250};
    saved.autoRestart = false;
    ASSERT_TRUE(saved.Save(dir_.path()));
    loaded = ProgramSettings::Load(dir_.path());
    EXPECT_EQ(Fields(loaded.settings), std::make_tuple(ColourMode::Mono, 250, true, true, false));
}

TEST_F(ProgramFilesTest, SaveMakesTheMConfigFolderWhenMissing) {
    ProgramSettings saved;
    saved.portSelfCheck = true;
    // Save must create the missing parent folder of kFile before writing.
    ASSERT_TRUE(saved.Save(dir_.path()));
    EXPECT_TRUE(ProgramSettings::Load(dir_.path()).settings.portSelfCheck);
}

// One [Settings] body and what Load should make of it; name becomes the test's name.
struct ValueCase {
    const char* name;
    const char* lines;
    PaneOptions expected;
    bool autoRestart;
};

class SettingsValueTest : public ProgramFilesTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValueTest, ValuesThatCannotBeUnderstoodKeepTheirDefaults) {
    // The case's lines follow the section header, with CRLF breaks.
    WriteFile(SettingsPath(), std::string("[Settings]\r\n") + GetParam().lines);
    ProgramSettings::Loaded loaded = ProgramSettings::Load(dir_.path());
    // A file with odd values still counts as read; only those values fall back.
    EXPECT_EQ(loaded.state, ProgramSettings::FileState::Read);
    EXPECT_EQ(loaded.settings.pane.colourMode, GetParam().expected.colourMode);
    EXPECT_EQ(loaded.settings.pane.maxLines, GetParam().expected.maxLines);
    EXPECT_EQ(loaded.settings.autoRestart, GetParam().autoRestart);
}

// An empty MaxLines means no limit (0), while -5, 12abc and 99999999999 (beyond a 32-bit int) all
// keep 10000; switches take only 1 or 0, and key names match in any case.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsValueTest,
    ::testing::Values(ValueCase{"EmptyLimitMeansNoLimit", "MaxLines=\r\n", {ColourMode::Colour, 0}, false},
                      ValueCase{"NegativeLimit", "MaxLines=-5\r\n", {ColourMode::Colour, 10000}, false},
                      ValueCase{"LimitWithText", "MaxLines=12abc\r\n", {ColourMode::Colour, 10000}, false},
                      ValueCase{"LimitTooLarge", "MaxLines=99999999999\r\n", {ColourMode::Colour, 10000}, false},
                      ValueCase{"UnknownColourMode", "ColourMode=Sepia\r\n", {ColourMode::Colour, 10000}, false},
                      ValueCase{
                          "KeysInAnyCase", "colourmode=Mono\r\nautorestart=1\r\n", {ColourMode::Mono, 10000}, true},
                      ValueCase{"SwitchNeitherOneNorZero", "AutoRestart=yes\r\n", {ColourMode::Colour, 10000}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramFilesTest, UnreadableSettingsFileKeepsTheDefaultsAndIsNeverReplaced) {
    MakeUnreadable(SettingsPath());
    ProgramSettings::Loaded loaded = ProgramSettings::Load(dir_.path());
    EXPECT_EQ(loaded.state, ProgramSettings::FileState::Unreadable);
    EXPECT_EQ(loaded.settings.pane.maxLines, 10000);

    loaded.settings.autoRestart = true;
    // Save reports failure rather than replacing the folder, which stays with its inside entry.
    EXPECT_FALSE(loaded.settings.Save(dir_.path()));
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
    EXPECT_TRUE(std::filesystem::exists(SettingsPath() / "inside"));
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class TaskTextTest : public ::testing::TestWithParam<SplitCase> {};

// Lines split at CR LF, LF or a lone CR; a final break adds no empty line, while empty lines
// between breaks and spaces are kept, so "a\nb\n" gives {"a", "b"}.
TEST_P(TaskTextTest, SplitsIntoLines) { EXPECT_EQ(TaskList::FromText(GetParam().text).Lines(), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(Texts, TaskTextTest,
                         ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"OneLine", "help", {"help"}},
                                           SplitCase{"WindowsBreaks", "a\r\nb", {"a", "b"}},
                                           SplitCase{"UnixBreaks", "a\nb\n", {"a", "b"}},
                                           SplitCase{"OldMacBreaks", "a\rb", {"a", "b"}},
                                           SplitCase{"EmptyLinesKept", "a\r\n\r\nb", {"a", "", "b"}},
                                           SplitCase{"SpacesKept", " say hi \r\n", {" say hi "}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramFilesTest, TaskFileHoldsOneCommandALineInCp936) {
    const std::string chinese = Utf8ToCp936("say 你好");
    TaskList list = TaskList::FromText("login 1 x\n\n" + chinese);
    ASSERT_TRUE(list.Save(dir_.path()));
    // Save joins the lines with CRLF, adds no final break, and writes the CP936 bytes as given.
    EXPECT_EQ(ReadWholeFile(TaskPath()), "login 1 x\r\n\r\n" + chinese);

    std::optional<TaskList> loaded = TaskList::Load(dir_.path());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Lines(), (std::vector<std::string>{"login 1 x", "", chinese}));
    // Commands() drops the empty lines that Lines() keeps.
    EXPECT_EQ(loaded->Commands(), (std::vector<std::string>{"login 1 x", chinese}));
}

TEST_F(ProgramFilesTest, MissingTaskFileHasNoCommands) {
    // A missing file loads as an empty list, unlike an unreadable one, which gives no value at
    // all.
    std::optional<TaskList> loaded = TaskList::Load(dir_.path());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->Lines().empty());
}

TEST_F(ProgramFilesTest, UnreadableTaskFileIsReportedAndNeverReplaced) {
    MakeUnreadable(TaskPath());
    EXPECT_FALSE(TaskList::Load(dir_.path()).has_value());
    // Save refuses to write over the unreadable path.
    EXPECT_FALSE(TaskList::FromText("stop").Save(dir_.path()));
    EXPECT_TRUE(std::filesystem::exists(TaskPath() / "inside"));
}

}  // namespace
}  // namespace vkr
