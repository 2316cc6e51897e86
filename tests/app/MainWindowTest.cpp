/*
 * Checks the main window built over a ConsolePaneModel: title, geometry, the two tabs and the
 * menus. It also checks the place and text of every control on both pages and that the
 * account-page handles are the named controls. It checks that switching tabs hides the other page
 * while the pane still takes model output. A last test starts a whole Application on a prepared
 * folder and closes the window at once, checking the day log ends with three close notices.
 */
#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "app/Application.h"
#include "app/ConsolePane.h"
#include "app/TabControl.h"
#include "platform/FileSystem.h"
#include "tests/common/DayLog.h"
#include "tests/common/QtTestSupport.h"
#include "tests/common/TempDir.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

using test::Named;

class MainWindowTest : public testing::Test {
protected:
    MainWindowTest() : window(model) {}
    // Declared before window, so it is constructed first and is ready when the initialiser hands
    // it to MainWindow.
    ConsolePaneModel model;
    MainWindow window;
};

TEST_F(MainWindowTest, TitleGeometryTabsAndMenus) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velkorin"));
    EXPECT_EQ(window.geometry(), QRect(50, 50, 527, 331));
    TabControl* tabs = window.Tabs();
    EXPECT_EQ(tabs->objectName(), QString::fromUtf8("选择夹1"));
    EXPECT_EQ(tabs->geometry(), QRect(0, 0, 528, 288));
    ASSERT_EQ(tabs->Bar()->count(), 2);
    EXPECT_EQ(tabs->Bar()->tabText(0), QString::fromUtf8("主界面"));
    EXPECT_EQ(tabs->Bar()->tabText(1), QString::fromUtf8("账户管理"));

    QStringList menus;
    // Each top menu becomes title:entry,entry, and menus are joined with ' | ', so menu and entry
    // order are checked in one string.
    for (QAction* top : window.menuBar()->actions()) {
        QStringList entries;
        for (QAction* entry : top->menu()->actions()) entries << entry->text();
        menus << top->text() + ":" + entries.join(",");
    }
    EXPECT_EQ(menus.join(" | "), QString::fromUtf8("程序:更新,更新源,环境检测 | 计划:启动计划 | 设置:软件设置"));
}

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
    // Each row gives the tab page, the parent group box name or null for the page, the object
    // name, the rectangle relative to that parent, and the expected text.
    const std::vector<test::PlacedControl> controls = {
        {0, nullptr, "超级编辑框1", {8, 25, 504, 215}, ""},
        {0, nullptr, "编辑框1", {8, 250, 504, 24}, ""},
        {1, nullptr, "透明标签1", {8, 32, 72, 24}, "内置管理QQ:"},
        {1, nullptr, "透明标签2", {76, 32, 52, 24}, "未设置"},
        {1, nullptr, "按钮2", {304, 32, 104, 24}, "关闭VKR账户管理"},
        {1, nullptr, "按钮1", {408, 32, 104, 24}, "启用VKR账户管理"},
        {1, nullptr, "分组框1", {16, 60, 176, 212}, "私聊"},
        {1, nullptr, "分组框2", {208, 56, 176, 212}, "私聊"},
        {1, nullptr, "分组框3", {392, 56, 120, 208}, "网络"},
        {1, "分组框1", "透明标签3", {8, 8, 52, 24}, "发送QQ："},
        {1, "分组框1", "编辑框2", {13, 31, 144, 24}, ""},
        {1, "分组框1", "透明标签4", {8, 57, 52, 24}, "发送内容："},
        {1, "分组框1", "编辑框3", {13, 85, 144, 24}, ""},
        {1, "分组框1", "按钮3", {16, 123, 136, 32}, "发送文字消息"},
        {1, "分组框1", "按钮4", {15, 159, 136, 32}, "选择图片发送"},
        {1, "分组框2", "透明标签6", {8, 8, 52, 24}, "发送群："},
        {1, "分组框2", "编辑框5", {13, 31, 144, 24}, ""},
        {1, "分组框2", "透明标签5", {8, 57, 52, 24}, "发送内容："},
        {1, "分组框2", "编辑框4", {13, 85, 144, 24}, ""},
        {1, "分组框2", "按钮6", {16, 123, 136, 32}, "发送文字消息"},
        {1, "分组框2", "按钮5", {15, 159, 136, 32}, "选择图片发送"},
        {1, "分组框3", "透明标签7", {8, 11, 80, 24}, "在线图片地址："},
        {1, "分组框3", "编辑框6", {8, 40, 104, 72}, ""},
        {1, "分组框3", "按钮7", {16, 128, 88, 64}, "发送给好友"},
    };
    test::ExpectPlaced(*window.Tabs(), controls);
    // Page layers cover the whole tab control, so page coordinates are tab coordinates.
    for (int page = 0; page < 2; ++page) EXPECT_EQ(window.Tabs()->Page(page)->geometry(), QRect(0, 0, 528, 288));
    // The pane only displays output, so it must be read-only.
    EXPECT_TRUE(window.Pane()->isReadOnly());
}

// The account tab wires these handles: each must be the control the layout names.
TEST_F(MainWindowTest, AccountHandlesAreTheNamedControls) {
    const AccountPageControls& page = window.AccountControls();
    // The handles are searched by name on this page, the second tab's layer.
    EXPECT_EQ(page.page, window.Tabs()->Page(1));
    const std::vector<std::pair<QWidget*, const char*>> handles = {
        {page.account, "透明标签2"},
        {page.enable, "按钮1"},
        {page.disable, "按钮2"},
        {page.toFriend.receiver, "编辑框2"},
        {page.toFriend.text, "编辑框3"},
        {page.toFriend.sendText, "按钮3"},
        {page.toFriend.sendPicture, "按钮4"},
        {page.toGroup.receiver, "编辑框5"},
        {page.toGroup.text, "编辑框4"},
        {page.toGroup.sendText, "按钮6"},
        {page.toGroup.sendPicture, "按钮5"},
        {page.imageUrl, "编辑框6"},
        {page.sendImage, "按钮7"},
    };
    // ASSERT_NE stops at the first unwired handle; each other handle must be the very widget
    // bearing that name.
    for (const auto& [control, name] : handles) {
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control, Named(page.page, name)) << name;
    }
}

TEST_F(MainWindowTest, OnlyTheCurrentPageIsShownAndThePaneKeepsReceiving) {
    // Children only report isVisible once the window itself is shown.
    window.show();
    TabControl* tabs = window.Tabs();
    QWidget* pane = window.Pane();
    QWidget* enable = window.AccountControls().enable;
    EXPECT_TRUE(pane->isVisible());
    // The enable button lies on tab 1, hidden while tab 0 is current.
    EXPECT_FALSE(enable->isVisible());

    tabs->Bar()->setCurrentIndex(1);
    EXPECT_FALSE(pane->isVisible());
    EXPECT_TRUE(enable->isVisible());
    // Text appended while the pane is hidden must still appear after ApplyPendingChanges.
    model.Append("\r\n[VKR] while hidden");
    window.Pane()->ApplyPendingChanges();
    EXPECT_TRUE(window.Pane()->toPlainText().contains(QStringLiteral("while hidden")));

    tabs->Bar()->setCurrentIndex(0);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(enable->isVisible());
}

TEST(MainWindowClose, ClosingRightAfterStartWritesTheThreeNoticeLines) {
    test::TempDir run;
    // Marker and Log present: the start skips installing and can write the day log.
    ASSERT_TRUE(WriteWholeFile(run.path() / "Install.lock", ""));
    ASSERT_TRUE(CreateFolder(run.path() / "Log"));
    // Answers any box the start raises, so no modal box holds the test.
    MessageBoxAnswerer answerer;
    Application application(run.path());
    application.Start();
    // close() returns true when the window accepts closing. The log must then hold the start line
    // and the three notices, in that order.
    EXPECT_TRUE(application.Window().close());
    EXPECT_EQ(test::LogEntries(run.path()),
              (std::vector<std::string>{"INFO#Velkorin started", "NOTICE#Mirai Core has been closed",
                                        "NOTICE#VKR-Core has been closed", "NOTICE#pipe has been closed."}));
    EXPECT_FALSE(application.Window().isVisible());
}

}  // namespace
}  // namespace vkr
