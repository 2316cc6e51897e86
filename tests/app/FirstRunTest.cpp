/*
 * Drives FirstRun::OnMainWindowCreated against temporary run folders prepared in each start state,
 * then reads back the message boxes that RecordingDialogs recorded and the day log. Each box is
 * converted from CP936 to UTF-8 and joined as title|text, so expectations compare plain text. The
 * parameterised suite varies three things: the install marker, the Core folder and the Log folder.
 * The single tests check the exact box texts, that installing happens once per marker and leaves
 * existing files alone, and that a folder refusing writes repeats the install on every start.
 */
#include "app/FirstRun.h"

#include <gtest/gtest.h>

#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tests/common/CaseName.h"
#include "tests/common/DayLog.h"
#include "tests/common/FakeServices.h"
#include "tests/common/TempDir.h"

namespace vkr {
namespace {

// The boxes shown as UTF-8 "title|text", so expectations read plainly.
std::vector<std::string> Boxes(const test::RecordingDialogs& dialogs) {
    std::vector<std::string> boxes;
    // Recording order is kept, so index 0 is the first box shown.
    for (const test::ShownMessage& box : dialogs.Messages())
        boxes.push_back(Cp936ToUtf8(box.title) + "|" + Cp936ToUtf8(box.text));
    return boxes;
}

// Every case in this file expects this box first.
const std::string kWelcome =
    "信息|欢迎使用Velkorin\r\n本软件由Orrindel个人开发及维护\r\n本软件基于Mirai制作，旨在更好地使用Mirai";
// Shown second whenever a Core folder is present, as in the suite cases and the key advice test.
const std::string kUpdateAdvice = "提示|首次使用建议更新源\r\n输入vkr help来获取相关信息";
// Follows the welcome when installing cannot complete; here that happens when Core is missing or
// the folder refuses writes.
const std::string kIncomplete = "警告|软件未能成功的安装或者全部安装所有的数据文件";

// One start state and its outcome; NameFromDescription turns name into the test name.
struct FirstRunCase {
    const char* name;
    // Creates Install.lock before the start, so FirstRun treats the folder as already installed.
    bool installed;
    bool hasCore;
    bool hasLogFolder;
    std::vector<std::string> boxTitles;  // the title part of each box, in order
    // Day-log lines after the start, in order; empty when nothing was written.
    std::vector<std::string> logEntries;
};

class FirstRunStart : public testing::TestWithParam<FirstRunCase> {};

TEST_P(FirstRunStart, ShowsBoxesLogsAndInstalls) {
    const FirstRunCase& c = GetParam();
    test::TempDir run;
    // Each flag creates its entry before FirstRun runs, so the start sees the folder exactly as
    // described.
    if (c.installed) {
        ASSERT_TRUE(WriteWholeFile(run.path() / "Install.lock", ""));
    }
    if (c.hasCore) {
        ASSERT_TRUE(CreateFolder(run.path() / "Core"));
    }
    if (c.hasLogFolder) {
        ASSERT_TRUE(CreateFolder(run.path() / "Log"));
    }
    test::RecordingDialogs dialogs;
    LogWriter log(run.path());
    FirstRun(run.path(), dialogs, log).OnMainWindowCreated();

    std::vector<std::string> titles;
    // Keeps the text before the first '|', so cases list titles only; a box built from kIncomplete
    // reduces to its title.
    for (const std::string& box : Boxes(dialogs)) titles.push_back(box.substr(0, box.find('|')));
    EXPECT_EQ(titles, c.boxTitles);
    // Asserted before indexing element 0, so an empty record fails here instead of reading out of
    // range.
    ASSERT_FALSE(Boxes(dialogs).empty());
    EXPECT_EQ(Boxes(dialogs)[0], kWelcome);
    EXPECT_EQ(test::LogEntries(run.path()), c.logEntries);
    // For an installed start the '|| c.installed' passes every entry; otherwise each entry, marker
    // included, must exist, even where installing was reported incomplete.
    for (const char* entry : {"MConfig", "libs", "Log", "plugins", "Install.lock"}) {
        EXPECT_TRUE(std::filesystem::exists(run.path() / entry) || c.installed) << entry;
    }
}

// Without Core only welcome and warning show; with Core the update and key advice follow; only
// with Log can the INFO lines be written; an installed folder shows the welcome alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunStart,
    testing::Values(
        // The two INFO lines are lost: the day folder cannot be made without "Log".
        FirstRunCase{"fresh folder without Core",
                     false,
                     false,
                     false,
                     {"信息", "警告"},
                     {"ERROR#VKR is not permitted to create new file"}},
        FirstRunCase{"fresh folder with Core", false, true, false, {"信息", "提示", "警告！请仔细阅读！"}, {}},
        FirstRunCase{"fresh folder with a Log folder",
                     false,
                     true,
                     true,
                     {"信息", "提示", "警告！请仔细阅读！"},
                     {"INFO#Velkorin started", "INFO#VKR未被安装，正在执行安装操作"}},
        FirstRunCase{"installed folder", true, false, true, {"信息"}, {"INFO#Velkorin started"}}),
    test::NameFromDescription());

// With only Core present the start shows welcome, update advice and key advice, the last compared
// character for character.
TEST(FirstRun, KeyAdviceIsShownWordForWordAfterTheUpdateAdvice) {
    test::TempDir run;
    ASSERT_TRUE(CreateFolder(run.path() / "Core"));
    test::RecordingDialogs dialogs;
    FirstRun(run.path(), dialogs, LogWriter(run.path())).OnMainWindowCreated();
    // Asserted so indices 1 and 2 below stay in range.
    ASSERT_EQ(Boxes(dialogs).size(), 3u);
    EXPECT_EQ(Boxes(dialogs)[1], kUpdateAdvice);
    EXPECT_EQ(Boxes(dialogs)[2],
              "警告！请仔细阅读！|为了您能够继续正常的使用，请详细阅读以下内容：\r\n"
              "受于HTTP-API所限，VKR为了尽可能确保用户的隐私，您需要手动第一次设置您的ServerKey！\r\n"
              "在第一次正常启动后输入vkr editServerKey [您喜欢的Key(英文)]\r\n"
              "如：vkr editServerKey QtrmbLavoXekunP\r\n谢谢！本消息仅会提醒一次！");
}

// A file written before the first start must keep its exact bytes through installing.
TEST(FirstRun, InstallationRunsOnceAndKeepsExistingContent) {
    test::TempDir run;
    ASSERT_TRUE(CreateFolder(run.path() / "MConfig"));
    ASSERT_TRUE(WriteWholeFile(run.path() / "MConfig" / "QQ.vkr", "[QQ]\r\nAccount=10001\r\n"));
    test::RecordingDialogs dialogs;
    LogWriter log(run.path());
    FirstRun(run.path(), dialogs, log).OnMainWindowCreated();
    EXPECT_EQ(Boxes(dialogs).size(), 2u);  // welcome, incomplete installation
    EXPECT_EQ(Boxes(dialogs)[1], kIncomplete);
    EXPECT_EQ(ReadWholeFile(run.path() / "MConfig" / "QQ.vkr"), "[QQ]\r\nAccount=10001\r\n");

    // Clear drops earlier boxes, so the next start's boxes are counted alone.
    dialogs.Clear();
    FirstRun(run.path(), dialogs, log).OnMainWindowCreated();
    EXPECT_EQ(Boxes(dialogs), std::vector<std::string>{kWelcome});

    // With every other installed entry still there, removing only the marker is enough to make the
    // next start install again.
    std::filesystem::remove(run.path() / "Install.lock");
    dialogs.Clear();
    FirstRun(run.path(), dialogs, log).OnMainWindowCreated();
    EXPECT_EQ(Boxes(dialogs).size(), 2u) << "a deleted marker installs again";
}

TEST(FirstRun, UnwritableFolderInstallsAgainAtEveryStart) {
    // /proc refuses new files and folders even to root.
    const std::filesystem::path run = "/proc";
    // No marker can ever be written here, so the second start repeats the same two boxes.
    for (int start = 0; start < 2; ++start) {
        test::RecordingDialogs dialogs;
        FirstRun(run, dialogs, LogWriter(run)).OnMainWindowCreated();
        EXPECT_EQ(Boxes(dialogs), (std::vector<std::string>{kWelcome, kIncomplete})) << "start " << start;
    }
    // Confirms the repeat comes from the marker never being written.
    EXPECT_FALSE(std::filesystem::exists(run / "Install.lock"));
}

}  // namespace
}  // namespace vkr
