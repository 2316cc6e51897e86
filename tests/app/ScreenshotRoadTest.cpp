// The screenshot road on the real program: the first start's boxes are
// answered, the commands are entered and each tab leaves a picture.
#include "tools/screenshots/ScreenshotRoad.h"

#include <gtest/gtest.h>

#include <QImage>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TabControl.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "tests/common/TempDir.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

class ScreenshotRoadTest : public testing::Test {
protected:
    // Start runs in the constructor, so the fresh folder's first-start boxes appear before each
    // test body; answerer, declared before application, already exists to answer them.
    ScreenshotRoadTest() : application(run.path()) { application.Start(); }
    // The destructor body runs before members are destroyed, so closing happens while run still
    // exists.
    ~ScreenshotRoadTest() override { application.Window().close(); }

    test::TempDir run;  // fresh: the first start shows its boxes
    test::TempDir pictures;
    MessageBoxAnswerer answerer;
    Application application;
};

TEST_F(ScreenshotRoadTest, CommandsAreEnteredAndEveryTabIsSaved) {
    MainWindow& window = application.Window();
    ScreenshotRoad road;
    road.commands = {"vkr setQQ 10001"};
    // Walk enters each command; SavePictures then writes one picture per tab under docs, making
    // that folder.
    road.Walk(window);
    ASSERT_TRUE(road.SavePictures(window, pictures.path() / "docs"));

    EXPECT_FALSE(answerer.Answered().empty()) << "the first start's boxes were answered";
    EXPECT_EQ(ReadProfileString(run.path() / "MConfig" / "QQ.vkr", "QQ", "Account"), "10001");
    for (const char* file : {"tab-1.png", "tab-2.png"}) {
        const QImage picture(QString::fromStdString((pictures.path() / "docs" / file).string()));
        // Each picture must have the window's size.
        EXPECT_EQ(picture.size(), window.size()) << file;
    }
    EXPECT_EQ(window.Tabs()->CurrentPage(), 0) << "the console page is shown again";
}

TEST_F(ScreenshotRoadTest, AFolderThatCannotBeMadeIsReported) {
    const std::filesystem::path taken = pictures.path() / "taken";
    // A file where the folder's parent should be makes the folder impossible to create, so
    // SavePictures returns false.
    ASSERT_TRUE(WriteWholeFile(taken, "a file, not a folder"));
    EXPECT_FALSE(ScreenshotRoad().SavePictures(application.Window(), taken / "docs"));
}

}  // namespace
}  // namespace vkr
