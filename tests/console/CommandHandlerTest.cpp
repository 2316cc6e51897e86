/*
 * Drives CommandHandler against a live ConsoleHost whose "java" is a shell script that appends
 * each stdin line to received.txt and then echoes it as got:<line>. Each test feeds lines through
 * OnKeyPressed or Handle and checks four outputs: what reached the child's stdin, what the pane
 * shows, the QQ.vkr account file and today's log. ReceivedSinceLastLook ties these together. It
 * sends a numbered sentinel line and waits for its echo, so every line sent before it has already
 * reached the file. KeyRewrite and PortRepair are built before the handler because the handler's
 * constructor is given both.
 */
#include "console/CommandHandler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/KeyRewrite.h"
#include "console/PortRepair.h"
#include "platform/CodePage.h"
#include "tests/console/ConsoleHostFixture.h"

namespace vkr {
namespace {

// Mirai here is a script that records every line it receives in
// "received.txt" (before echoing it as "got:<line>"), so each case can tell
// exactly what reached Mirai's standard input.
class CommandHandlerTest : public fixture::ConsoleHostFixture {
protected:
    void SetUp() override {
        ConsoleHostFixture::SetUp();
        // IFS= and -r make read keep leading spaces and backslashes, so a line reaches
        // received.txt unchanged. The file is written before the echo, so once got:<line> is in
        // the pane, the line is already on disk.
        InstallJavaScript(
            "while IFS= read -r line; do\n"
            "  printf '%s\\n' \"$line\" >> received.txt\n"
            "  printf 'got:%s\\n' \"$line\"\n"
            "done");
        // An unrelated section in CRLF form; the setQQ cases check that [Other] keep=1 survives
        // when the [QQ] section is written.
        fixture::WriteText(runDir_ / "MConfig" / "QQ.vkr", "[Other]\r\nkeep=1\r\n");
        keyRewrite_ = std::make_unique<KeyRewrite>(*host_, Services());
        portRepair_ = std::make_unique<PortRepair>(*host_, Services());
        handler_ = std::make_unique<CommandHandler>(*host_, *keyRewrite_, *portRepair_, Services());
        // Started last, after the script is installed; every case in a test talks to this one
        // running child.
        host_->Launch();
    }

    void TearDown() override {
        keyRewrite_.reset();
        ConsoleHostFixture::TearDown();
    }

    // What Mirai received since the last call, once a sentinel line sent
    // after it has come back.
    std::string ReceivedSinceLastLook() {
        // Numbering each sentinel makes the wait below match this call's echo, not an older
        // got:sentinel line still in the pane.
        const std::string sentinel = "sentinel-" + std::to_string(++sentinels_);
        handler_->Handle(sentinel);
        EXPECT_TRUE(WaitForPane("got:" + sentinel, 5000)) << sentinel;
        std::string all = fixture::ReadText(runDir_ / "received.txt");
        // The min clamps the start, so a file shorter than seen_ gives an empty tail instead of
        // substr throwing out_of_range.
        std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        // read strips only the \n, keeping the \r of each line sent, and printf adds \n, so every
        // received line ends in \r\n.
        const std::string sentinelLine = sentinel + "\r\n";
        EXPECT_TRUE(fresh.ends_with(sentinelLine)) << fresh;
        // Drops the sentinel's own line. The min keeps the length from wrapping below zero when
        // the check above failed. Example: fresh "say a\r\nsentinel-3\r\n" returns "say a\r\n".
        return fresh.substr(0, fresh.size() - std::min(fresh.size(), sentinelLine.size()));
    }

    std::unique_ptr<KeyRewrite> keyRewrite_;
    std::unique_ptr<PortRepair> portRepair_;
    std::unique_ptr<CommandHandler> handler_;
    // Counts sentinels sent so far; only ever grows.
    int sentinels_ = 0;
    // Bytes of received.txt already handed out by ReceivedSinceLastLook.
    size_t seen_ = 0;
};

// One line typed into the box and entered, with what each observable output must show afterwards.
struct CommandCase {
    std::string input;
    // True when the line must arrive on stdin exactly as typed plus \r\n, that is, when no command
    // claims it.
    bool reachesMirai;
    std::string paneShows;               // "" when the case shows nothing of its own; a message's
                                         // leading "\r\n" is left out after a finished line
    std::optional<std::string> account;  // the Account line's raw value, when it is set
    std::string logShows = "";           // a relaunch empties the pane: its log tells
};

// The cases share one host and run in order, so later cases see earlier effects; the restart case
// relaunches the child. A command is taken only on an exact match. "vkr help " with a trailing
// space, "vkr Help", "VKR start", "vkr setQQ" with no space, and commands with extra words all
// pass through to Mirai. "vkr setQQ " followed by anything, even nothing, is taken, and everything
// after that single space becomes the account: "vkr setQQ  12345" stores " 12345".
TEST_F(CommandHandlerTest, EachLineRunsItsCommandOrReachesMirai) {
    // The account case checks that the converted bytes are written back unchanged.
    const std::string doubleByte = Utf8ToCp936("张");
    const std::vector<CommandCase> cases = {
        {"vkr help",
         false,
         "[VKR]vkr help   Get Help from VKR\r\n[VKR]vkr getServerKey/gerServerPort/getServerIP"
         "   Get Information about HTTPApi\r\n[VKR]vkr start   Start VKR",
         {}},
        {"vkr help ", true, "", {}},
        {"vkr Help", true, "", {}},
        {"VKR start", true, "", {}},
        {"", true, "", {}},
        {"vkr getServerIP", false, "[VKR]ServerIP is :", {}},
        {"vkr getServerPort", false, "[VKR]ServerPort is :", {}},
        {"vkr getServerKey", false, "[VKR]ServerKey is :\r\n[WARN]Please protect your key carefully.", {}},
        {"vkr setQQ", true, "", {}},
        {"vkr setQQ 12345", false, "[VKR]VKR set QQ , you can manage your QQ in VKR.", "12345"},
        {"vkr setQQ  12345", false, "", " 12345"},
        {"vkr setQQ " + doubleByte, false, "", doubleByte},
        {"vkr setQQ ", false, "", ""},
        {"vkr editServerKey", true, "", {}},
        {"vkr restart now", true, "", {}},
        {"vkr start", false, "[VKR]VKR started.Listening to the more command...", {}},
        {"vkr restart", false, "", {}, "#NOTICE#lock the command box.\r\n"},
        {"vkr fixhttp please", false, "", {}, "#NOTICE#Edited new ServerKey\r\n"},
        {"stop talking", true, "", {}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        // Sizes taken before the key press, so the checks below look only at what this case added.
        const size_t paneBefore = pane_.Size();
        const size_t logBefore = TodaysLog().size();
        // OnKeyPressed returns true when kEnterKey handled the line.
        ASSERT_TRUE(handler_->OnKeyPressed(CommandHandler::kEnterKey, c.input));

        EXPECT_EQ(ReceivedSinceLastLook(), c.reachesMirai ? c.input + "\r\n" : "");
        // A case with an empty paneShows skips the pane check entirely.
        if (!c.paneShows.empty()) {
            size_t from = pane_.Size() < paneBefore ? 0 : paneBefore;  // a relaunch empties the pane
            EXPECT_NE(pane_.Find(c.paneShows, from), std::string::npos) << pane_.Text().substr(from);
        }
        // The account line is matched with its CRLF ending. The [Other] section must still be
        // there after each write.
        if (c.account) {
            std::string file = fixture::ReadText(runDir_ / "MConfig" / "QQ.vkr");
            EXPECT_NE(file.find("[QQ]\r\nAccount=" + *c.account + "\r\n"), std::string::npos) << file;
            EXPECT_NE(file.find("[Other]\r\nkeep=1\r\n"), std::string::npos) << file;
        }
        const std::string log = TodaysLog().substr(logBefore);
        // Every entered line is logged as "#INFO#vkr input:<line>", whether a command takes it or
        // Mirai gets it.
        EXPECT_NE(log.find("#INFO#vkr input:" + c.input + "\r\n"), std::string::npos);
        if (!c.logShows.empty()) {
            EXPECT_NE(log.find(c.logShows), std::string::npos) << log;
        }
    }
}

// A paste of several lines runs line by line, each as if typed and entered:
// no line break reaches the account file or Mirai inside a command.
TEST_F(CommandHandlerTest, APastedTextRunsLineByLine) {
    // In the first case, "[Evil]" and "x=1" become lines of their own sent to Mirai, and the
    // account is just "1". In the third case, "\r\r" gives an empty line, which reaches Mirai as a
    // bare "\r\n", while the getServerIP line is consumed. A final break adds no empty line.
    const struct {
        const char* name;
        std::string pasted;
        std::vector<std::string> lines;  // as logged, in order
        std::string reachesMirai;
        std::optional<std::string> account;
    } cases[] = {
        {"account then sections",
         "vkr setQQ 1\r\n[Evil]\r\nx=1",
         {"vkr setQQ 1", "[Evil]", "x=1"},
         "[Evil]\r\nx=1\r\n",
         "1"},
        {"bare line feeds, final break", "say a\nsay b\n", {"say a", "say b"}, "say a\r\nsay b\r\n", {}},
        {"carriage returns, empty line kept",
         "vkr getServerIP\r\rsay c",
         {"vkr getServerIP", "", "say c"},
         "\r\nsay c\r\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t logBefore = TodaysLog().size();
        ASSERT_TRUE(handler_->OnKeyPressed(CommandHandler::kEnterKey, c.pasted));

        EXPECT_EQ(ReceivedSinceLastLook(), c.reachesMirai);
        const std::string file = fixture::ReadText(runDir_ / "MConfig" / "QQ.vkr");
        // No pasted section header may reach the account file in any case.
        EXPECT_EQ(file.find("[Evil]"), std::string::npos) << file;
        if (c.account) {
            EXPECT_NE(file.find("[QQ]\r\nAccount=" + *c.account + "\r\n"), std::string::npos) << file;
        }
        const std::string log = TodaysLog().substr(logBefore);
        // Each search starts one byte past the last match, so the logged lines must appear in the
        // listed order.
        size_t at = 0;
        for (const std::string& line : c.lines) {
            at = log.find("#INFO#vkr input:" + line + "\r\n", at);
            ASSERT_NE(at, std::string::npos) << line << " in order in\n" << log;
            ++at;
        }
    }
}

// A command that would write a line break or a NUL into a file, hand Mirai
// several commands, or store an empty key is refused with a warning, and
// nothing is written, sent or started.
TEST_F(CommandHandlerTest, RefusesWhatCannotBeStoredOrSentAsOneLine) {
    // A known key, so each case can check that the settings file is byte-for-byte untouched.
    fixture::WriteText(fixture::SettingsFile(runDir_), "authKey: OldKey123456\n");
    const struct {
        const char* name;
        std::string command;  // handed to the command table as one command
        std::string warning;
    } cases[] = {
        {"account with line feed", "vkr setQQ 1\n[Evil]", "line break"},
        {"account with carriage return", "vkr setQQ 1\r[Evil]", "line break"},
        {"account with NUL", std::string("vkr setQQ 1\0x", 13), "NUL"},
        {"passthrough of two commands", "stop\nstop", "line break"},
        {"key with NUL", std::string("vkr editServerKey New\0Key", 25), "NUL"},
        {"empty key", "vkr editServerKey ", "The new ServerKey is empty."},
    };
    const std::string accountFile = fixture::ReadText(runDir_ / "MConfig" / "QQ.vkr");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t paneBefore = pane_.Size();
        // A key rewrite would record command-box state changes, so an unchanged count shows none
        // was started.
        const size_t boxChanges = view_.States().size();
        // Handle is called directly, so embedded breaks are not split into lines by OnKeyPressed
        // and reach the command table as one command.
        handler_->Handle(c.command);

        EXPECT_EQ(ReceivedSinceLastLook(), "");
        std::string shown = pane_.Text().substr(paneBefore);
        if (shown.starts_with("\r\n")) shown.erase(0, 2);  // left out when the pane ends a line already
        EXPECT_TRUE(shown.starts_with("[WARN]")) << shown;
        EXPECT_NE(shown.find(c.warning), std::string::npos) << shown;
        // The setQQ success message must not follow the warning.
        EXPECT_EQ(shown.find("[VKR]VKR set"), std::string::npos) << shown;
        EXPECT_EQ(fixture::ReadText(runDir_ / "MConfig" / "QQ.vkr"), accountFile);
        EXPECT_EQ(fixture::ReadText(fixture::SettingsFile(runDir_)), "authKey: OldKey123456\n");
        EXPECT_EQ(view_.States().size(), boxChanges) << "no key rewrite started";
    }
}

// Any key code other than kEnterKey returns false, and the line is neither run nor logged.
TEST_F(CommandHandlerTest, OnlyEnterHandlesTheLine) {
    EXPECT_FALSE(handler_->OnKeyPressed(10, "vkr help"));
    EXPECT_EQ(pane_.Find("vkr help   Get Help"), std::string::npos);
    EXPECT_EQ(TodaysLog().find("vkr input:"), std::string::npos);
}

// The pane is replaced, not appended to, so only the clear message remains.
TEST_F(CommandHandlerTest, ClearLeavesOnlyItsOwnLine) {
    handler_->Handle("vkr clear");
    EXPECT_EQ(pane_.Text(), "[VKR]Clear all the information had been output");
}

// With MConfig gone, the success line is still shown, a [WARN] line follows it, and the log notes
// the request.
TEST_F(CommandHandlerTest, SetAccountWithoutConfigFolderSaysSo) {
    std::filesystem::remove_all(runDir_ / "MConfig");
    handler_->Handle("vkr setQQ 42");
    EXPECT_NE(pane_.Find("\r\n[VKR]VKR set QQ , you can manage your QQ in VKR.\r\n[WARN]"), std::string::npos);
    EXPECT_NE(TodaysLog().find("#NOTICE#VKR has received the QQset"), std::string::npos);
}

TEST_F(CommandHandlerTest, RestartLocksTheBoxAndStopsBeforeLaunching) {
    handler_->Handle("vkr restart");
    const std::string log = TodaysLog();
    // Each search starts at the previous match, so the four log lines must occur in this order.
    size_t lock = log.find("#NOTICE#lock the command box.\r\n");
    size_t closed = log.find("#NOTICE#pipe has been closed.\r\n", lock);
    size_t launched = log.find("#INFO#vkr started.\r\n", closed);
    size_t restarted = log.find("#INFO#VKR restarted\r\n", launched);
    EXPECT_NE(lock, std::string::npos);
    EXPECT_NE(closed, std::string::npos);
    EXPECT_NE(launched, std::string::npos);
    EXPECT_NE(restarted, std::string::npos);
    std::vector<bool> states = view_.States();
    // The last recorded box state is enabled, and exactly one java process runs in the run
    // directory after the relaunch.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.back(), true);
    EXPECT_EQ(fixture::JavaProcessesIn(runDir_).size(), 1u);
}

}  // namespace
}  // namespace vkr
