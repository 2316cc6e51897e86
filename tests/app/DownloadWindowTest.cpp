// The Download window on real widgets, running against the local update servers.
#include "app/DownloadWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>

#include "app/QtDialogService.h"
#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tests/common/TempDir.h"
#include "tests/common/UpdateServers.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

// A missing label yields "<missing>", so a wrong name fails the comparison with a readable value
// instead of dereferencing null.
QString LabelText(const QDialog& window, const char* name) {
    auto* label = window.findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

class DownloadWindowTest : public testing::Test {
protected:
    // The servers and their directory are made once for the whole suite and deleted in reverse
    // order; VKR_CA_BUNDLE is set to the servers' CA bundle until the suite ends.
    static void SetUpTestSuite() {
        serverRoot_ = new test::TempDir;
        servers_ = new test::UpdateServers(serverRoot_->path());
        setenv("VKR_CA_BUNDLE", servers_->caBundle().c_str(), 1);
        // 50000 and 30000 bytes of a single letter each, so a downloaded file's size and content
        // tell which file was served.
        servers_->WriteFile("files/a.jar", std::string(50000, 'a'));
        servers_->WriteFile("files/b.jar", std::string(30000, 'b'));
    }
    static void TearDownTestSuite() {
        unsetenv("VKR_CA_BUNDLE");
        delete servers_;
        delete serverRoot_;
    }
    void SetUp() override {
        ASSERT_TRUE(servers_->ready());
        for (const char* folder : {"MConfig", "Log"}) std::filesystem::create_directory(run_.path() / folder);
        // Two tasks, each with a URL to resolve and one file name to save.
        WriteWholeFile(run_.path() / "MConfig" / "source.vkr",
                       "[Task]\r\n Number=2\r\n[1]\r\nDurl=https://s.cn/a\r\nDFiles=a.jar\r\n"
                       "[2]\r\nDurl=https://s.cn/b\r\nDFiles=b.jar\r\n");
        endpoints_.resolverHost = servers_->UpdateHost();
    }

    // The first URL always resolves to a.jar with code 200; the second gets secondAnswer as its
    // raw JSON value, so each test chooses how task 2 fares.
    void Resolve(const std::string& secondAnswer) {
        servers_->WriteFile("resolve.json",
                            R"({"https://s.cn/a": {"code": 200, "dow": "{files}/files/a.jar"}, "https://s.cn/b": )" +
                                secondAnswer + "}");
    }

    static inline test::TempDir* serverRoot_ = nullptr;
    static inline test::UpdateServers* servers_ = nullptr;
    test::TempDir run_;
    // Built from run_.path(), so run_ must be declared before it.
    LogWriter log_{run_.path()};
    MessageBoxAnswerer answerer_;
    QtDialogService dialogs_;
    UpdateEndpoints endpoints_;
};

TEST_F(DownloadWindowTest, StartsWithItsLabelsAndButtons) {
    DownloadWindow window(dialogs_, log_, endpoints_, run_.path());
    EXPECT_EQ(window.windowTitle(), "Download");
    EXPECT_TRUE(window.isModal());
    const std::vector<std::pair<const char*, const char*>> labels = {
        {"透明标签1", "下载地址："}, {"透明标签2", "暂时无直接下载对象"},
        {"透明标签3", "下载进度："}, {"透明标签4", "00.00%"},
        {"透明标签6", "下载列队："}, {"透明标签5", "0/0"},
        {"透明标签7", "下载状态："}, {"透明标签8", "未完成"}};
    for (const auto& [name, text] : labels) EXPECT_EQ(LabelText(window, name), QString::fromUtf8(text)) << name;
    auto* download = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("按钮2"));
    ASSERT_TRUE(download && cancel);
    EXPECT_EQ(download->text(), QStringLiteral("下载"));
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
}

TEST_F(DownloadWindowTest, CompletedRunFillsTheLabelsAndCloses) {
    // The code is the string "200" rather than a number, and the run still completes.
    Resolve(R"({"code": "200", "dow": "{files}/files/b.jar"})");
    DownloadWindow window(dialogs_, log_, endpoints_, run_.path());
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    EXPECT_EQ(LabelText(window, "透明标签5"), "2/2");
    EXPECT_EQ(LabelText(window, "透明标签4"), "100.00%");
    EXPECT_EQ(LabelText(window, "透明标签2"), "b.jar");
    EXPECT_EQ(LabelText(window, "透明标签8"), QStringLiteral("已完成"));
    // 10000 on the bar goes with "100.00%", so the bar counts hundredths of a percent.
    EXPECT_EQ(window.findChild<QProgressBar*>(QStringLiteral("进度条"))->value(), 10000);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // Exactly one message box is shown; its text is compared as CP936 bytes.
    const std::vector<AnsweredBox>& shown = answerer_.Answered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, Utf8ToCp936("自动更新完成！"));
    // The second file lands in "libs" under the run directory with the served content.
    EXPECT_EQ(ReadWholeFile(run_.path() / "libs" / "b.jar"), std::optional<std::string>(std::string(30000, 'b')));
}

TEST_F(DownloadWindowTest, ResolutionFailureKeepsTheWindowOpen) {
    // Task 2 fails to resolve, so the outcome is ResolutionFailed, the status shows one failure
    // out of two, and the window stays open with its download button enabled.
    Resolve(R"({"code": "500", "msg": "busy"})");
    DownloadWindow window(dialogs_, log_, endpoints_, run_.path());
    window.show();
    EXPECT_EQ(window.StartDownload(), DownloadOutcome::ResolutionFailed);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(LabelText(window, "透明标签5"), "2/2");
    EXPECT_EQ(LabelText(window, "透明标签8"), QStringLiteral("部分失败（1/2）"));
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("按钮1"))->isEnabled());
    const std::vector<AnsweredBox>& shown = answerer_.Answered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.starts_with(Utf8ToCp936("未知错误，详情请看查Log文件")));
}

TEST_F(DownloadWindowTest, MixedRunTellsTheTruth) {
    // Three tasks: the second has a long percent-encoded name and resolves to a file that is not
    // there, and the third saves a.jar as c.jar.
    WriteWholeFile(run_.path() / "MConfig" / "source.vkr",
                   "[Task]\r\n Number=3\r\n[1]\r\nDurl=https://s.cn/a\r\nDFiles=a.jar\r\n"
                   "[2]\r\nDurl=https://s.cn/b\r\nDFiles=%E7%AC%AC%E4%BA%8C%E4%B8%AA%E6%96%87%E4%BB%B6-with-a-"
                   "rather-long-name-that-does-not-fit-the-label-1.2.3.jar\r\n"
                   "[3]\r\nDurl=https://s.cn/a\r\nDFiles=c.jar\r\n");
    Resolve(R"({"code": "200", "dow": "{files}/files/gone.jar"})");
    DownloadWindow window(dialogs_, log_, endpoints_, run_.path());
    window.show();
    EXPECT_EQ(window.StartDownload(), DownloadOutcome::SomeFailed);
    EXPECT_EQ(LabelText(window, "透明标签5"), "3/3");
    // The "（1/3）" here, with one of three tasks failing, shows that the figure counts failures
    // over the total.
    EXPECT_EQ(LabelText(window, "透明标签8"), QStringLiteral("部分失败（1/3）"));
    EXPECT_EQ(LabelText(window, "透明标签2"), "c.jar");  // the entry of the moment, not an earlier link
    const std::vector<AnsweredBox>& shown = answerer_.Answered();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(Utf8ToCp936("：服务器拒绝了请求")), std::string::npos) << shown[0].text;
    EXPECT_TRUE(window.isVisible());
    window.findChild<QPushButton*>(QStringLiteral("按钮2"))->click();  // nothing runs: "取消" closes
    EXPECT_FALSE(window.isVisible());
}

TEST_F(DownloadWindowTest, LongEncodedNameIsDecodedAndElidedInTheMiddle) {
    DownloadWindow window(dialogs_, log_, endpoints_, run_.path());
    // SetFileName is reached through the DownloadView reference.
    DownloadView& view = window;
    // An encoded prefix and 200 'x's are too long for the label, so the label keeps both ends and
    // puts U+2026 between them.
    view.SetFileName("%E7%AC%AC%E4%BA%8C-" + std::string(200, 'x') + "-end.jar");
    const QString shown = LabelText(window, "透明标签2");
    EXPECT_TRUE(shown.startsWith(QStringLiteral("第二-x"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("-end.jar"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

}  // namespace
}  // namespace vkr
