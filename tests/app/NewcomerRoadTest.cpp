// The newcomer's road through the real windows: set the account, start the
// Mirai stand-in (as "java" on PATH), enable account management on the second
// tab and send a friend a text; then check what the stand-in received, the
// log, the account file and the pane.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>
#include "app/Application.h"
#include "app/ConsolePane.h"
#include "app/MainWindow.h"
#include "app/TabControl.h"
#include "console/ConsoleHost.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/RunDirectory.h"
#include "tests/common/DayLog.h"
#include "tests/common/FreePort.h"
#include "tests/common/QtTestSupport.h"
#include "tests/common/StandinServer.h"
#include "tests/common/TempDir.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

// Sets an environment variable for the test's lifetime.
class ScopedEnvironment {
public:
    // Keeps any earlier value in old_ so the destructor restores it; a variable unset before is
    // unset again, not left empty.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Points at the caller's string, which must outlive this object; the literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

// Real key events then Return, so the box's own Return handling takes the command.
void Enter(QLineEdit* box, const char* line) {
    box->setFocus();
    QTest::keyClicks(box, QString::fromUtf8(line));
    QTest::keyClick(box, Qt::Key_Return);
}

TEST(NewcomerRoad, SetAccountStartMiraiEnableAndGreetAFriend) {
    test::TempDir run;
    const std::string port = std::to_string(test::FreePort());
    for (const char* folder : {"Log", "MConfig", "libs", "plugins"}) ASSERT_TRUE(CreateFolder(run.path() / folder));
    ASSERT_TRUE(WriteWholeFile(run.path() / "Install.lock", ""));
    std::filesystem::create_directories(run.path() / "config" / "net.mamoe.mirai-api-http");
    // Mirai reports its any-address; the account page must reach it on loopback.
    ASSERT_TRUE(WriteWholeFile(run.path() / "config" / "net.mamoe.mirai-api-http" / "setting.yml",
                               "host: 0.0.0.0\nport: " + port + "\nauthKey: ROADKEY-0123456789\n"));
    const std::filesystem::path record = run.path() / "record.jsonl";
    ScopedEnvironment path("PATH", std::string(VKR_STANDIN_BIN) + ":" + std::getenv("PATH"));
    ScopedEnvironment recording("VKR_STANDIN_RECORD", record.string());

    MessageBoxAnswerer answerer;
    Application application(run.path());
    application.Start();
    MainWindow& window = application.Window();
    QLineEdit* commandBox = window.CommandBox();

    Enter(commandBox, "vkr setQQ 10001");
    // The box is emptied once it takes a command.
    EXPECT_TRUE(commandBox->text().isEmpty());
    Enter(commandBox, "vkr start");  // returns after Mirai's start-up wait
    // The box is locked while a command runs and must be enabled again once start returns.
    EXPECT_TRUE(commandBox->isEnabled());
    // Port and key come from the setting.yml written above.
    const ServerAddress server = application.Server().Get();
    EXPECT_EQ(server.port, port);
    EXPECT_EQ(server.key, "ROADKEY-0123456789");

    window.Tabs()->Bar()->setCurrentIndex(1);
    const AccountPageControls& page = window.AccountControls();
    ASSERT_TRUE(page.page->isVisible());
    // Enabling sends /auth and /verify, then the friend text goes out as a third request, the
    // order checked in the record below.
    page.enable->click();
    page.toFriend.receiver->setText(QStringLiteral("10002"));
    page.toFriend.text->setText(QString::fromUtf8("你好"));
    page.toFriend.sendText->click();

    // The stand-in prints what it received; the reader brings it into the pane.
    ConsolePane* pane = window.Pane();
    const QString received = QString::fromUtf8("Friend(10002) <- 你好");
    EXPECT_TRUE(test::ServeEventsUntil([&] { return pane->toPlainText().contains(received); }))
        << pane->toPlainText().toStdString();
    const QString shown = pane->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("[VKR]VKR started.Listening to the more command...")));
    EXPECT_TRUE(shown.contains(QStringLiteral("[VKR]Friend message to 10002 sent, messageId ")));

    const std::vector<AnsweredBox>& boxes = answerer.Answered();
    ASSERT_GE(boxes.size(), 2u);
    // The last box answered is the success notice from enabling.
    EXPECT_EQ(Cp936ToUtf8(boxes.back().text), "初始化成功！");
    EXPECT_EQ(application.Server().Get().ip, "127.0.0.1");
    // setQQ stores the account in MConfig/QQ.vkr.
    EXPECT_EQ(ReadProfileString(run.path() / "MConfig" / "QQ.vkr", "QQ", "Account"), "10001");

    std::ifstream recorded(record);
    std::vector<nlohmann::json> requests;
    // One JSON object per line; each body is itself a JSON string, parsed again below.
    for (std::string line; std::getline(recorded, line);) requests.push_back(nlohmann::json::parse(line));
    // Exactly three requests: authentication, verification carrying account 10001, and the friend
    // message to 10002.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["path"], "/auth");
    EXPECT_EQ(requests[1]["path"], "/verify");
    EXPECT_EQ(nlohmann::json::parse(requests[1]["body"].get<std::string>())["qq"], 10001);
    EXPECT_EQ(requests[2]["path"], "/sendFriendMessage");
    const nlohmann::json sent = nlohmann::json::parse(requests[2]["body"].get<std::string>());
    EXPECT_EQ(sent["target"], 10002);
    EXPECT_EQ(sent["messageChain"][0]["text"], "你好");

    // The close notices are written on close, so the log is read after it.
    window.close();
    const std::vector<std::string> log = test::LogEntries(run.path());
    auto logged = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); };
    EXPECT_TRUE(logged("INFO#vkr input:vkr setQQ 10001"));
    EXPECT_TRUE(logged("INFO#vkr input:vkr start"));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& entry) {
        return entry.rfind("INFO#Friend message to 10002 sent, messageId ", 0) == 0;
    }));
    // Guarded so log.end() - 3 stays inside the vector.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"NOTICE#Mirai Core has been closed", "NOTICE#VKR-Core has been closed",
                                        "NOTICE#pipe has been closed."}));
}

}  // namespace
}  // namespace vkr
