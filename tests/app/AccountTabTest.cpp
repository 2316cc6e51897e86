// The account page's buttons on the real main window, against the Mirai stand-in.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <nlohmann/json.hpp>
#include "api/BotCore.h"
#include "app/AccountManager.h"
#include "app/Application.h"
#include "app/ConsolePane.h"
#include "app/MainWindow.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "tests/common/DayLog.h"
#include "tests/common/StandinServer.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

// ReadNumber skips leading whitespace, takes one sign that must touch a digit, and stops at the
// first non-digit. It gives 0 when no digit is read and saturates at the int64 bounds on overflow.
// So "- 3" gives 0 because a space follows the sign, and "12 34" gives 12.
TEST(AccountNumberRule, ReadsLikeTheAccountPageExpects) {
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"10001", 10001},
        {"  42abc", 42},
        {"\t+7", 7},
        {"-15", -15},
        {"abc", 0},
        {"", 0},
        {"- 3", 0},
        {"12 34", 12},
        {"9223372036854775807", INT64_MAX},
        {"99999999999999999999", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(AccountActivation::ReadNumber(text), number) << text;
}

// Members are built in declaration order, so the test server and run exist before application uses
// run.path(), and page is bound only after application exists. The port is the part of BaseUrl
// after its last colon.
class AccountTab : public testing::Test {
protected:
    AccountTab() : application(run.path()) {
        CreateFolder(run.path() / "Log");
        CreateFolder(run.path() / "MConfig");
        const std::string url = standin.BaseUrl();
        application.Server().Set({"127.0.0.1", url.substr(url.rfind(':') + 1), test::StandinServer::kAuthKey});
    }
    // Closes the window while the application and its controls still exist.
    ~AccountTab() override { application.Window().close(); }

    void SetAccount(const std::string& account) {
        ASSERT_TRUE(WriteProfileString(run.path() / "MConfig" / "QQ.vkr", "QQ", "Account", account));
    }
    static void Type(QLineEdit* box, const char* text) { box->setText(QString::fromUtf8(text)); }
    // Box texts are converted from CP936 to UTF-8 so they can be compared with the UTF-8 literals
    // in the tests.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const AnsweredBox& shown : answerer.Answered()) texts.push_back(Cp936ToUtf8(shown.text));
        return texts;
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const auto& request : standin.Requests()) paths.push_back(request.path);
        return paths;
    }
    nlohmann::json LastBody() const { return nlohmann::json::parse(standin.Requests().back().body); }
    // Applies the pane's pending changes first so lines that are queued but not yet applied are
    // included in the text.
    QString PaneText() {
        application.Window().Pane()->ApplyPendingChanges();
        return application.Window().Pane()->toPlainText();
    }

    test::StandinServer standin;
    test::TempDir run;
    MessageBoxAnswerer answerer;
    Application application;
    const AccountPageControls& page = application.Window().AccountControls();
};

// With no QQ.vkr, enabling clears the account label, shows one prompt box and sends no request.
TEST_F(AccountTab, WithoutAccountFileTheLabelEmptiesAndNothingIsSent) {
    ASSERT_TRUE(standin.Ready());
    page.enable->click();
    EXPECT_EQ(page.account->text(), QString());
    EXPECT_EQ(Messages(), std::vector<std::string>{"请先使用vkr setQQ [QQ]来确定你的QQ账号"});
    EXPECT_TRUE(Paths().empty());
}

// Enabling with the account set: the address Mirai reported and the key decide the outcome.
struct EnableCase {
    const char* name;
    const char* ip;   // as Mirai reported it
    const char* key;  // nullptr: the stand-in's own
    const char* message;
    std::vector<std::string> paths;
};

class AccountTabEnabling : public AccountTab, public testing::WithParamInterface<EnableCase> {};

TEST_P(AccountTabEnabling, ShowsTheAccountAndReportsTheInitialisation) {
    ASSERT_TRUE(standin.Ready());
    SetAccount(std::to_string(test::StandinServer::kBotQq));
    ServerAddress server = application.Server().Get();
    server.ip = GetParam().ip;
    if (GetParam().key) server.key = GetParam().key;
    application.Server().Set(server);
    page.enable->click();
    EXPECT_EQ(page.account->text(), QString::number(test::StandinServer::kBotQq));
    EXPECT_EQ(application.Server().Get().ip, "127.0.0.1") << "any address is reached on loopback, and stays replaced";
    EXPECT_EQ(Messages(), std::vector<std::string>{GetParam().message});
    EXPECT_EQ(Paths(), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, AccountTabEnabling,
    testing::Values(EnableCase{"AnyAddress", "0.0.0.0", nullptr, "初始化成功！", {"/auth", "/verify"}},
                    EnableCase{"WrongKey", "127.0.0.1", "NOT-THE-KEY-0000", "初始化失败！", {"/auth"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Enables once and asserts the single success box, so later tests can assume Messages() holds
// exactly that one entry.
class AccountTabEnabled : public AccountTab {
protected:
    void SetUp() override {
        ASSERT_TRUE(standin.Ready());
        SetAccount(std::to_string(test::StandinServer::kBotQq));
        page.enable->click();
        ASSERT_EQ(Messages(), std::vector<std::string>{"初始化成功！"});
    }
};

TEST_F(AccountTabEnabled, FriendTextIsSentAndReportedWithItsMessageId) {
    Type(page.toFriend.receiver, "10001");
    Type(page.toFriend.text, "你好");
    page.toFriend.sendText->click();
    EXPECT_EQ(Paths().back(), "/sendFriendMessage");
    const nlohmann::json body = LastBody();
    EXPECT_EQ(body["target"], 10001);
    EXPECT_EQ(body["messageChain"], nlohmann::json::parse(R"([{"type":"Plain","text":"你好"}])"));
    EXPECT_TRUE(PaneText().contains(QStringLiteral("[VKR]Friend message to 10001 sent, messageId ")));
}

// The empty receiver box reads as 0, so the request goes to target 0. The refusal with code 5
// appears both as a pane line and as the last day-log entry, whose prefix rfind at position 0
// checks.
TEST_F(AccountTabEnabled, AnEmptyFriendBoxSendsToZeroAndTheRefusalIsShown) {
    Type(page.toFriend.text, "hello");
    page.toFriend.sendText->click();
    EXPECT_EQ(LastBody()["target"], 0);
    const QString pane = PaneText();
    EXPECT_TRUE(pane.contains(QStringLiteral("[WARN]Friend message to 0 failed, code 5: "))) << pane.toStdString();
    const std::vector<std::string> log = test::LogEntries(run.path());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("WARN#Friend message to 0 failed, code 5: ", 0), 0u) << log.back();
}

// The friend box is filled too, to show that a group send reads only the group receiver.
TEST_F(AccountTabEnabled, GroupTextGoesToTheGroupBox) {
    Type(page.toGroup.receiver, "20001");
    Type(page.toGroup.text, "大家好");
    Type(page.toFriend.receiver, "10002");
    page.toGroup.sendText->click();
    EXPECT_EQ(Paths().back(), "/sendGroupMessage");
    EXPECT_EQ(LastBody()["target"], 20001);
    EXPECT_TRUE(PaneText().contains(QStringLiteral("[VKR]Group message to 20001 sent, messageId ")));
}

// The image button sends to the friend box's receiver as an Image element carrying a url, ignoring
// the group box.
TEST_F(AccountTabEnabled, OnlineImageGoesToTheFriendOfTheFriendBox) {
    Type(page.toFriend.receiver, "10003");
    Type(page.toGroup.receiver, "20002");
    page.imageUrl->setPlainText(QStringLiteral("http://127.0.0.1:9/picture.png"));
    page.sendImage->click();
    EXPECT_EQ(Paths().back(), "/sendFriendMessage");
    const nlohmann::json body = LastBody();
    EXPECT_EQ(body["target"], 10003);
    EXPECT_EQ(body["messageChain"][0]["type"], "Image");
    EXPECT_EQ(body["messageChain"][0]["url"], "http://127.0.0.1:9/picture.png");
}

// Neither picture button nor disabling sends a request or changes the pane, and the box count
// stays at the single one from SetUp.
TEST_F(AccountTabEnabled, PictureButtonsAndDisablingSendNothing) {
    const size_t before = standin.Requests().size();
    const QString paneBefore = PaneText();
    page.toFriend.sendPicture->click();
    page.toGroup.sendPicture->click();
    page.disable->click();
    EXPECT_EQ(standin.Requests().size(), before);
    EXPECT_EQ(PaneText(), paneBefore);
    EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace
}  // namespace vkr
