/*
 * Tests ServerInfoScanner and ConsoleHost. ServerInfoScanner cuts the HTTP server address, port
 * and key out of Mirai's console text. ConsoleHost launches the java child, passes its output to
 * the pane and the scanner, and stops it. The scanner tests feed text directly, including every
 * two-piece split of one output. The host tests run the executable linked as java by
 * InstallStandin, with a settings file holding a free port and a known key. They check pane text,
 * command-box states, dialogs and today's log, often only for order.
 */
#include "console/ConsoleHost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/ServerInfoScanner.h"
#include "tests/common/HeldPort.h"
#include "tests/common/InOrder.h"
#include "tests/console/ConsoleHostFixture.h"

namespace vkr {
namespace {

using fixture::ConsoleHostFixture;

const std::string kEsc = "\x1b";
// Both lines end with ESC[0m ESC[m. The cases below show a value is taken only once its end marker
// has arrived.
const std::string kStartLine =
    "I/net.mamoe.mirai-api-http: Starting Mirai HTTP Server in 0.0.0.0:8080" + kEsc + "[0m" + kEsc + "[m\n";
const std::string kKeyLine =
    "I/Mirai HTTP API: Http api server is running with authKey: INITKEYabc12345" + kEsc + "[0m" + kEsc + "[m\n";

struct PaneCase {
    const char* name;
    std::string pane;
    ServerAddress expected;
};

// gtest uses this overload, so a failing case is named instead of printed as raw struct bytes.
void PrintTo(const PaneCase& c, std::ostream* out) { *out << c.name; }

// The server information of a whole text: the first occurrence of each
// marker; a missing marker or end gives empty values.
class ServerInfoScannerPaneTest : public ::testing::TestWithParam<PaneCase> {};

TEST_P(ServerInfoScannerPaneTest, CutsValuesOutOfThePane) {
    ServerInfoScanner scanner;
    scanner.Feed(GetParam().pane);
    ServerAddress got = scanner.Server();
    EXPECT_EQ(got.ip, GetParam().expected.ip);
    EXPECT_EQ(got.port, GetParam().expected.port);
    EXPECT_EQ(got.key, GetParam().expected.key);
}

// Without ESC before "[0m", the key still ends one byte before it, so SECRETKEY comes back as
// SECRETKE. A start line without its end gives nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Panes, ServerInfoScannerPaneTest,
    ::testing::Values(PaneCase{"BothLines", "\r\n" + kStartLine + kKeyLine, {"0.0.0.0", "8080", "INITKEYabc12345"}},
                      PaneCase{"KeyWithoutEscapeLosesItsLastCharacter",
                               "Http api server is running with authKey: SECRETKEY[0m",
                               {"", "", "SECRETKE"}},
                      PaneCase{"FirstOfTwoStartLinesCounts",
                               "Starting Mirai HTTP Server in 1.2.3.4:1111" + kEsc + "[0m\r\n" + kStartLine,
                               {"1.2.3.4", "1111", ""}},
                      PaneCase{"SecondColonEndsThePort",
                               "Starting Mirai HTTP Server in host:9000:x" + kEsc + "[0m",
                               {"host", "900", ""}},
                      PaneCase{"StartLineWithoutItsEnd", "Starting Mirai HTTP Server in 0.0.0.0:8080", {"", "", ""}},
                      PaneCase{"NothingYet", "[VKR]VKR Start...", {"", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Output arrives in chunks cut anywhere: feed every split. The bind failure
// comes after both values here, as it can when a port is taken late.
TEST(ServerInfoScanner, FindsBothValuesAndTheBindFailureWhereverTheOutputIsCut) {
    // A noise line first, then the bind failure after both values, in red.
    const std::string output = "noise\n" + kStartLine + kKeyLine + "I/main: 1 plugin(s) enabled.\n" + kEsc +
                               "[31mE/Mirai HTTP API: java.net.BindException: Address already in use: bind\n";
    // cut runs from 0 to size inclusive, so the empty first and empty second feeds are covered
    // too. Every marker and its end are split at each byte, so the scanner must carry partial text
    // between Feed calls.
    for (size_t cut = 0; cut <= output.size(); ++cut) {
        ServerInfoScanner scanner;
        scanner.Feed(output.substr(0, cut));
        scanner.Feed(output.substr(cut));
        ASSERT_TRUE(scanner.HasAddress() && scanner.HasKey()) << "cut at " << cut;
        EXPECT_TRUE(scanner.HasBindFailure()) << "cut at " << cut;
        EXPECT_EQ(scanner.Address().ip, "0.0.0.0");
        EXPECT_EQ(scanner.Address().port, "8080");
        EXPECT_EQ(scanner.Key(), "INITKEYabc12345");
    }
}

TEST(ServerInfoScanner, KeepsTheFirstOccurrenceAndWaitsForTheEnd) {
    ServerInfoScanner scanner;
    // The key is not reported until its ESC[0m arrives in a later Feed, and the second key line is
    // ignored.
    scanner.Feed("Http api server is running with authKey: FIRSTKEY1");
    EXPECT_FALSE(scanner.HasKey());
    scanner.Feed(kEsc + "[0m\n");
    scanner.Feed("Http api server is running with authKey: OTHERKEY2" + kEsc + "[0m\n");
    EXPECT_EQ(scanner.Key(), "FIRSTKEY1");
    EXPECT_FALSE(scanner.HasAddress());
}

class ConsoleHostTest : public ConsoleHostFixture {
protected:
    void SetUp() override {
        ConsoleHostFixture::SetUp();
        // The rest of the suite is skipped when no executable can be linked as java.
        if (!InstallStandin()) GTEST_SKIP() << "the Mirai stand-in was not built";
        port_ = test::FreePort();
        // Written before any Launch, so the child reads this port and key.
        fixture::WriteText(fixture::SettingsFile(runDir_), fixture::SettingsText(port_, "LaunchKey12345"));
    }
    int port_ = 0;
};

TEST_F(ConsoleHostTest, LaunchReadsServerInformationAndWritesItsLinesInOrder) {
    host_->Launch();

    // Launch returns with the values already read, so Server() is checked straight away.
    ServerAddress server = host_->Server();
    EXPECT_EQ(server.ip, "127.0.0.1");
    EXPECT_EQ(server.port, std::to_string(port_));
    EXPECT_EQ(server.key, "LaunchKey12345");

    std::string pane = pane_.Text();
    // rfind at position 0 checks for a prefix: the pane text must start with these messages.
    EXPECT_EQ(pane.rfind("\r\n[VKR]VKR Start...\r\n[VKR]Creating Mirai Core as well as Velkorin-Core...", 0), 0u)
        << "the pane is emptied before the reader starts";
    size_t started = pane.find("[VKR]VKR started.Listening to the more command...");
    size_t aiming = pane.find("\r\n[VKR]VKR is aiming to build a more environment");
    ASSERT_NE(started, std::string::npos);
    EXPECT_GT(aiming, started);
    EXPECT_GT(started, pane.find("Http api server is running with authKey: "));
    EXPECT_EQ(pane.find("[WARN]"), std::string::npos);
    EXPECT_TRUE(dialogs_.Messages().empty());
    // The box is disabled for the launch and enabled once it ends; the pump calls show the wait
    // kept window events flowing.
    EXPECT_EQ(view_.States(), (std::vector<bool>{false, true}));
    EXPECT_GT(pump_.Calls(), 0) << "the wait serves window events";

    EXPECT_TRUE(test::InOrder(
        TodaysLog(), {"#INFO#vkr started.\r\n", "#NOTICE#creating process...\r\n", "#INFO#Loading Mirai\r\n"}));
}

TEST_F(ConsoleHostTest, ServerInformationIsReadAfterTheStartLinesHaveLeftThePane) {
    // A two-line limit pushes the start lines out of the pane, so the values must come from the
    // output as it passed, not from the pane's current text.
    pane_.ApplyOptions(PaneOptions{ColourMode::Colour, 2});
    host_->Launch();
    EXPECT_EQ(pane_.Find(kAddressMarker), std::string::npos) << pane_.Text();
    ServerAddress server = host_->Server();
    EXPECT_EQ(server.ip, "127.0.0.1");
    EXPECT_EQ(server.port, std::to_string(port_));
    EXPECT_EQ(server.key, "LaunchKey12345");
}

TEST_F(ConsoleHostTest, StopRunsTheCoreShutdownFirstAndEndsMirai) {
    std::vector<std::string> order;
    // The callback snapshots the log when it runs; that snapshot lacking "Mirai Core has been
    // closed" shows the callback runs before that line is written.
    ConsoleHost host(pipe_, serverInfo_, Services(), [&] {
        order.push_back("shutdown");
        order.push_back(TodaysLog());
    });
    host.Launch();
    ASSERT_EQ(fixture::JavaProcessesIn(runDir_).size(), 1u);
    host.Stop();

    EXPECT_TRUE(fixture::JavaProcessesIn(runDir_).empty());
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[1].find("Mirai Core has been closed"), std::string::npos);
    EXPECT_TRUE(
        test::InOrder(TodaysLog(), {"#NOTICE#Mirai Core has been closed\r\n", "#NOTICE#VKR-Core has been closed\r\n",
                                    "#NOTICE#pipe has been closed.\r\n"}));
}

TEST_F(ConsoleHostTest, StopWithNothingRunningStillWritesTheThreeLines) {
    // Stop on a host that never launched still logs all three closing lines.
    host_->Stop();
    const std::string log = TodaysLog();
    EXPECT_NE(log.find("#NOTICE#Mirai Core has been closed\r\n"), std::string::npos);
    EXPECT_NE(log.find("#NOTICE#VKR-Core has been closed\r\n"), std::string::npos);
    EXPECT_NE(log.find("#NOTICE#pipe has been closed.\r\n"), std::string::npos);
}

TEST_F(ConsoleHostTest, LaunchWhileMiraiRunsStopsTheFirstOneAndLeavesOneProcess) {
    host_->Launch();
    std::vector<int> first = fixture::JavaProcessesIn(runDir_);
    ASSERT_EQ(first.size(), 1u);
    host_->Launch();
    std::vector<int> second = fixture::JavaProcessesIn(runDir_);
    ASSERT_EQ(second.size(), 1u);
    // A different pid with exactly one process shows the first child was ended before the second
    // started.
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(TodaysLog().find("#NOTICE#pipe has been closed.\r\n"), std::string::npos);
    EXPECT_EQ(host_->Server().key, "LaunchKey12345");
}

TEST_F(ConsoleHostTest, SlowMiraiIsReportedAndPickedUpWhenItsLinesArrive) {
    // Delays the child's startup by 4500 ms, so Launch gives up waiting and returns before the
    // server lines arrive.
    setenv("VKR_STANDIN_STARTUP_MS", "4500", 1);
    host_->Launch();
    unsetenv("VKR_STANDIN_STARTUP_MS");

    std::string pane = pane_.Text();
    size_t warning = pane.find("[WARN]");
    ASSERT_NE(warning, std::string::npos);
    // Searching from inside the first match skips it, so any hit is a second warning.
    EXPECT_EQ(pane.find("[WARN]", warning + 3), std::string::npos) << "one warning line\n" << pane;
    EXPECT_EQ(host_->Server().ip, "");
    EXPECT_EQ(view_.States().back(), true);

    ASSERT_TRUE(WaitForPane("Http api server is running with authKey: LaunchKey12345", 10000));
    ServerAddress server = host_->Server();
    EXPECT_EQ(server.ip, "127.0.0.1");
    EXPECT_EQ(server.port, std::to_string(port_));
    EXPECT_EQ(server.key, "LaunchKey12345");
}

TEST_F(ConsoleHostTest, TakenPortGivesOneMessageAfterTheClosingLines) {
    test::HeldPort holder(port_);
    ASSERT_TRUE(holder.held());

    std::string paneWhenShown;
    // Snapshots the pane when the dialog opens, showing the closing message and the exception were
    // printed before it.
    dialogs_.onShow = [&] { paneWhenShown = pane_.Text(); };
    host_->Launch();
    holder.Release();

    EXPECT_NE(paneWhenShown.find("[VKR]VKR is aiming to build a more environment"), std::string::npos);
    EXPECT_NE(paneWhenShown.find("java.net.BindException: Address already in use"), std::string::npos);
    EXPECT_EQ(view_.States().back(), true);

    std::vector<fixture::ShownMessage> shown = dialogs_.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, Utf8ToCp936("警告---无法运行"));
    EXPECT_EQ(shown[0].text,
              Utf8ToCp936("HTTP-api运行异常，已存在运行的端口，疑似为多开\r\n输入vkr fixhttp尝试修复问题"));
    EXPECT_NE(TodaysLog().find("#WARN#E/Mirai HTTP API: java.net.BindException: Address already in use: bind\r\n"),
              std::string::npos);
    // The port comes from the start line, which prints before the bind failure.
    EXPECT_EQ(host_->Server().port, std::to_string(port_)) << "the start line is still read";
}

}  // namespace
}  // namespace vkr
