// The Task and Settings windows, opened through the real menu entries.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TabControl.h"
#include "console/LaunchRoutine.h"
#include "console/ProgramSettings.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tests/common/QtTestSupport.h"
#include "tests/common/TempDir.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

using test::Named;

// Chooses a menu entry and runs inspect on the modal window it opens, then
// closes that window with its close box. Returns how many windows were open.
int OpenThroughMenu(QAction* entry, const std::function<void(QDialog&)>& inspect) {
    int openWindows = 0;
    // Queued before trigger. trigger opens a modal window whose own event loop then runs this
    // callback, so inspect sees the window open. With no modal window the callback does nothing
    // and 0 is returned.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // Counts dialogs under the modal window's parent, so a second copy of the window would
        // count as 2.
        openWindows = static_cast<int>(dialog->parentWidget()->findChildren<QDialog*>().size());
        inspect(*dialog);
        // Closing ends the modal loop, which lets trigger and this function return.
        dialog->close();
    });
    entry->trigger();
    return openWindows;
}

class SecondaryWindows : public testing::Test {
protected:
    // Start is not called, so answerer records only the boxes each test raises.
    SecondaryWindows() : application(run.path()) {}
    // Where the Task window stores its commands.
    std::filesystem::path TaskFile() const { return run.path() / "MConfig" / "task.vkr"; }
    test::TempDir run;
    MessageBoxAnswerer answerer;
    Application application;
};

TEST_F(SecondaryWindows, TaskWindowLayout) {
    // A count of 1 shows the menu entry opens a single Task window.
    EXPECT_EQ(
        OpenThroughMenu(
            application.Window().TaskAction(),
            [](QDialog& window) {
                EXPECT_EQ(window.windowTitle(), QStringLiteral("Task"));
                EXPECT_EQ(window.geometry(), QRect(50, 50, 380, 164));
                auto* label = Named<QLabel>(&window, "透明标签1");
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->geometry(), QRect(8, 8, 352, 32));
                EXPECT_EQ(
                    label->text(),
                    QString::fromUtf8(
                        "键入的命令会已持久化储存的形式保存，在每次Mirai启动的时候会发送执行这些命令（一行一命令)"));
                auto* commands = Named<QPlainTextEdit>(&window, "编辑框1");
                ASSERT_NE(commands, nullptr);
                EXPECT_EQ(commands->geometry(), QRect(8, 40, 360, 56));
                EXPECT_TRUE(commands->toPlainText().isEmpty()) << "no task file yet";
                auto* ok = Named<QPushButton>(&window, "按钮1");
                auto* cancel = Named<QPushButton>(&window, "按钮2");
                EXPECT_EQ(ok->geometry(), QRect(192, 96, 176, 32));
                EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));
                EXPECT_EQ(cancel->geometry(), QRect(15, 96, 176, 32));
                EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
            }),
        1);
}

TEST_F(SecondaryWindows, TaskWindowStoresOnConfirmOnly) {
    QAction* entry = application.Window().TaskAction();
    OpenThroughMenu(entry, [](QDialog& window) {
        // Lines separated by '\n', one of them empty.
        Named<QPlainTextEdit>(&window, "编辑框1")->setPlainText(QString::fromUtf8("say 你好\n\nstatus"));
        Named<QPushButton>(&window, "按钮1")->click();
        EXPECT_FALSE(window.isVisible()) << "confirming closes the window";
    });
    // Stored as CP936 with CRLF line ends, the empty line kept: '\n\n' becomes '\r\n\r\n'.
    EXPECT_EQ(ReadWholeFile(TaskFile()), Utf8ToCp936("say 你好\r\n\r\nstatus"));

    OpenThroughMenu(entry, [](QDialog& window) {
        auto* commands = Named<QPlainTextEdit>(&window, "编辑框1");
        // Reopening reads the file back and turns CRLF into '\n' again.
        EXPECT_EQ(commands->toPlainText(), QString::fromUtf8("say 你好\n\nstatus")) << "reopening shows them";
        commands->setPlainText(QStringLiteral("stop"));
        Named<QPushButton>(&window, "按钮2")->click();
        EXPECT_FALSE(window.isVisible()) << "cancelling closes the window";
    });
    EXPECT_EQ(ReadWholeFile(TaskFile()), Utf8ToCp936("say 你好\r\n\r\nstatus")) << "cancelling stores nothing";
}

TEST_F(SecondaryWindows, TaskWindowNeverReplacesAnUnreadableFile) {
    // A folder holding an entry where task.vkr should be makes the file unreadable. Confirming
    // then stores nothing, keeps the window open and shows one box.
    std::filesystem::create_directories(TaskFile() / "kept");
    OpenThroughMenu(application.Window().TaskAction(), [](QDialog& window) {
        Named<QPlainTextEdit>(&window, "编辑框1")->setPlainText(QStringLiteral("stop"));
        Named<QPushButton>(&window, "按钮1")->click();
        EXPECT_TRUE(window.isVisible()) << "nothing was stored, so the window stays";
    });
    EXPECT_TRUE(std::filesystem::exists(TaskFile() / "kept"));
    const std::vector<AnsweredBox>& shown = answerer.Answered();
    ASSERT_EQ(shown.size(), 1u);
    // Compared as raw bytes: the title is plain ASCII.
    EXPECT_EQ(shown[0].title, "Velkorin");
}

TEST_F(SecondaryWindows, SettingsWindowLayout) {
    // Three tabs; the checkboxes on tab 2 are placed relative to their group boxes.
    EXPECT_EQ(OpenThroughMenu(application.Window().SettingsAction(),
                              [](QDialog& window) {
                                  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("设置"));
                                  EXPECT_EQ(window.geometry(), QRect(50, 50, 406, 260));
                                  auto* tabs = Named<TabControl>(&window, "选择夹1");
                                  ASSERT_NE(tabs, nullptr);
                                  EXPECT_EQ(tabs->geometry(), QRect(2, 3, 398, 229));
                                  ASSERT_EQ(tabs->Bar()->count(), 3);
                                  EXPECT_EQ(tabs->Bar()->tabText(0) + tabs->Bar()->tabText(1) + tabs->Bar()->tabText(2),
                                            QString::fromUtf8("渲染开发安全"));
                                  const std::vector<test::PlacedControl> controls = {
                                      {0, nullptr, "透明标签1", {6, 29, 56, 24}, "颜色渲染："},
                                      {0, nullptr, "组合框1", {63, 30, 96, 20}, ""},
                                      {0, nullptr, "透明标签2", {7, 60, 56, 24}, "最大行数："},
                                      {0, nullptr, "编辑框1", {62, 59, 96, 24}, "10000"},
                                      {1, nullptr, "透明标签3", {6, 25, 384, 24}, "本程序不是以“开发适用库”模式安装的"},
                                      {1, nullptr, "按钮1", {335, 25, 32, 24}, "?"},
                                      {2, nullptr, "分组框1", {6, 29, 136, 48}, "HTTP-API"},
                                      {2, "分组框1", "选择框1", {8, 16, 96, 24}, "端口占用自检"},
                                      {2, nullptr, "分组框2", {7, 84, 136, 49}, "VKR账户管理"},
                                      {2, "分组框2", "选择框2", {8, 16, 96, 24}, "初始化自检"},
                                      {2, nullptr, "透明标签4", {8, 24, 56, 24}, ""},
                                      {2, nullptr, "选择框3", {8, 144, 240, 24}, "Mirai意外退出时自动重启"},
                                      {2, nullptr, "按钮2", {310, 181, 88, 48}, "保存设置"},
                                  };
                                  test::ExpectPlaced(*tabs, controls);
                                  auto* colours = Named<QComboBox>(tabs->Page(0), "组合框1");
                                  // Index 1 is stored as ColourMode::Mono in the next test.
                                  ASSERT_EQ(colours->count(), 3);
                                  EXPECT_EQ(colours->itemText(0) + colours->itemText(1) + colours->itemText(2),
                                            QString::fromUtf8("彩色单色原样"));
                                  // With no settings file: first colour entry and every checkbox
                                  // cleared.
                                  EXPECT_EQ(colours->currentIndex(), 0);
                                  for (const char* name : {"选择框1", "选择框2", "选择框3"}) {
                                      EXPECT_FALSE(Named<QCheckBox>(&window, name)->isChecked()) << name;
                                  }
                              }),
              1);
}

TEST_F(SecondaryWindows, SavedSettingsAreStoredShownAgainAndAppliedAtOnce) {
    QAction* entry = application.Window().SettingsAction();
    OpenThroughMenu(entry, [](QDialog& window) {
        // All three checks on, colour index 1 and a line limit of 3, then Save.
        for (const char* name : {"选择框1", "选择框2", "选择框3"}) Named<QCheckBox>(&window, name)->setChecked(true);
        Named<QComboBox>(&window, "组合框1")->setCurrentIndex(1);
        Named<QLineEdit>(&window, "编辑框1")->setText(QStringLiteral("3"));
        Named<QPushButton>(&window, "按钮2")->click();
        EXPECT_TRUE(window.isVisible()) << "saving keeps the window open";
    });
    const ProgramSettings::Loaded stored = ProgramSettings::Load(run.path());
    EXPECT_EQ(stored.state, ProgramSettings::FileState::Read);
    EXPECT_EQ(stored.settings.pane.colourMode, ColourMode::Mono);
    EXPECT_EQ(stored.settings.pane.maxLines, 3);
    EXPECT_TRUE(stored.settings.portSelfCheck && stored.settings.accountSelfCheck && stored.settings.autoRestart);
    // The routine takes the saved settings at once, without a restart.
    const ProgramSettings applied = application.Routine().Settings();
    EXPECT_TRUE(applied.portSelfCheck && applied.accountSelfCheck && applied.autoRestart);
    EXPECT_EQ(applied.pane.maxLines, 3);
    // Four lines against a limit of 3 push out the oldest, 'one'.
    for (const char* line : {"\r\none", "\r\ntwo", "\r\nthree", "\r\nfour"}) application.PaneModel().Append(line);
    EXPECT_EQ(application.PaneModel().Find("one"), std::string::npos) << "the pane keeps the new line limit";
    EXPECT_NE(application.PaneModel().Find("four"), std::string::npos);

    OpenThroughMenu(entry, [](QDialog& window) {
        for (const char* name : {"选择框1", "选择框2", "选择框3"}) {
            EXPECT_TRUE(Named<QCheckBox>(&window, name)->isChecked()) << name;
        }
        EXPECT_EQ(Named<QComboBox>(&window, "组合框1")->currentIndex(), 1);
        EXPECT_EQ(Named<QLineEdit>(&window, "编辑框1")->text(), QStringLiteral("3"));
        // Saving an emptied limit stores 0.
        Named<QLineEdit>(&window, "编辑框1")->clear();
        Named<QPushButton>(&window, "按钮2")->click();
    });
    EXPECT_EQ(ProgramSettings::Load(run.path()).settings.pane.maxLines, 0) << "an empty limit means none";
}

TEST_F(SecondaryWindows, ClosingWithoutSavingStoresNothing) {
    // A checkbox is changed but the window is closed without Save, so the file stays Missing and
    // the routine unchanged.
    OpenThroughMenu(application.Window().SettingsAction(),
                    [](QDialog& window) { Named<QCheckBox>(&window, "选择框1")->setChecked(true); });
    EXPECT_EQ(ProgramSettings::Load(run.path()).state, ProgramSettings::FileState::Missing);
    EXPECT_FALSE(application.Routine().Settings().portSelfCheck);
}

// Its own run directory: the file must be unreadable before the program starts.
TEST(SettingsFile, UnreadableAtStartUpIsReportedOnceAndNeverReplaced) {
    test::TempDir run;
    const std::filesystem::path file = run.path() / "MConfig" / "setting.vkr";
    // A folder holding an entry, made before Application is built, so loading at construction
    // fails.
    std::filesystem::create_directories(file / "kept");
    MessageBoxAnswerer answerer;
    Application application(run.path());
    const std::string pane = application.PaneModel().Text();
    // setting.vkr starts 14 characters into the warning, so a search from 20 past it skips that
    // mention; any later one fails.
    const size_t warning = pane.find("[WARN]MConfig\\setting.vkr cannot be read");
    ASSERT_NE(warning, std::string::npos) << pane;
    EXPECT_EQ(pane.find("setting.vkr", warning + 20), std::string::npos) << "said once";

    // Saving with the folder in place stores nothing and shows one box, and autoRestart stays off.
    OpenThroughMenu(application.Window().SettingsAction(), [](QDialog& window) {
        Named<QCheckBox>(&window, "选择框3")->setChecked(true);
        Named<QPushButton>(&window, "按钮2")->click();
    });
    EXPECT_TRUE(std::filesystem::exists(file / "kept"));
    EXPECT_FALSE(application.Routine().Settings().autoRestart) << "what was not stored is not applied";
    const std::vector<AnsweredBox>& shown = answerer.Answered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Velkorin");
}

TEST_F(SecondaryWindows, QuestionMarkExplainsTheDevelopmentMode) {
    // Button 1 is the question-mark button on the second tab. It shows one box, compared after
    // CP936 conversion.
    OpenThroughMenu(application.Window().SettingsAction(),
                    [](QDialog& window) { Named<QPushButton>(&window, "按钮1")->click(); });
    const std::vector<AnsweredBox>& shown = answerer.Answered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Cp936ToUtf8(shown[0].title), "信息：");
    EXPECT_EQ(Cp936ToUtf8(shown[0].text),
              "Velkorin提供给第三方软件更加方面的使用，仅聚焦于他们应该开发的内容\r\n"
              "若此处为是且红色字样，说明你的VKR为第三方软件自动安装所致\r\n"
              "你可以询问这些软件的开发者或者自己启动本软件，但是你可能没有某些权限\r\n"
              "本软件仅用于托管Mirai，与程序内容有关请联系第三方作者，Mirai及Zorbel");
}

}  // namespace
}  // namespace vkr
