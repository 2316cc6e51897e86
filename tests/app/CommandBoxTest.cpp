// The command box on the real main window: Up/Down through what was entered,
// and the focus given back when a launch enables the box again.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "app/ConsolePane.h"
#include "app/MainWindow.h"
#include "platform/FileSystem.h"
#include "tests/common/TempDir.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

// Each test gets a fresh run directory and an Application built on it, with a stub "java" first on
// PATH; the destructor runs the close steps and then puts PATH back.
class CommandBoxTest : public testing::Test {
protected:
    CommandBoxTest() : application(run.path()) {
        // A "java" that ends at once: every launch is short and starts nothing.
        std::filesystem::create_directories(bin.path());
        // The stub is made owner read, write and execute, because a PATH search passes over a file
        // that lacks the execute bit.
        WriteWholeFile(bin.path() / "java", "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(bin.path() / "java", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // getenv gives null when PATH is unset, and the empty string is then restored.
        savedPath = path ? path : "";
        // The stub is prepended, so it wins over any java that comes later on PATH.
        setenv("PATH", (bin.path().string() + ":" + savedPath).c_str(), 1);
        application.Window().show();
        application.Window().activateWindow();
    }
    ~CommandBoxTest() override {
        application.RunCloseSteps();
        setenv("PATH", savedPath.c_str(), 1);
    }

    void Enter(const QString& line) {
        box()->setText(line);
        QTest::keyClick(box(), Qt::Key_Return);
    }
    QLineEdit* box() { return application.Window().CommandBox(); }

    test::TempDir run;
    test::TempDir bin;
    std::string savedPath;
    MessageBoxAnswerer answerer;
    // Declared last, so run exists before application is built from run.path(), and application is
    // destroyed before the directories and the answerer.
    Application application;
};

TEST_F(CommandBoxTest, UpAndDownRecallEnteredLines) {
    Enter(QStringLiteral("help"));
    Enter(QStringLiteral("status"));
    // Return submits the line and leaves the box empty.
    EXPECT_TRUE(box()->text().isEmpty());
    box()->setText(QStringLiteral("sta"));
    QTest::keyClick(box(), Qt::Key_Up);
    EXPECT_EQ(box()->text(), QStringLiteral("status"));
    QTest::keyClick(box(), Qt::Key_Up);
    EXPECT_EQ(box()->text(), QStringLiteral("help"));
    // The first Down moves from "help" to "status", and the second goes past the newest entry back
    // to the unsent "sta".
    QTest::keyClick(box(), Qt::Key_Down);
    QTest::keyClick(box(), Qt::Key_Down);
    EXPECT_EQ(box()->text(), QStringLiteral("sta")) << "back to what was being typed";
}

class FocusAfterLaunch : public CommandBoxTest, public testing::WithParamInterface<const char*> {};

TEST_P(FocusAfterLaunch, BoxHasTheFocusWhenEnabledAgain) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&application.Window()));
    // Focus is moved to the pane first, so the check below can only pass if the launch gives focus
    // back to the box.
    application.Window().Pane()->setFocus();
    Enter(QString::fromUtf8(GetParam()));
    EXPECT_TRUE(box()->isEnabled());
    EXPECT_TRUE(box()->hasFocus()) << GetParam();
}

// substr(4) drops the "vkr " prefix, which names the cases start, restart and fixhttp.
INSTANTIATE_TEST_SUITE_P(Commands, FocusAfterLaunch, testing::Values("vkr start", "vkr restart", "vkr fixhttp"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

}  // namespace
}  // namespace vkr
