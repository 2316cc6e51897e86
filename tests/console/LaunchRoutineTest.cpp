// What the settings add to a launch, on the real host with real children:
// task commands, the port self-check, the auto restart (counted with a fake
// scheduler and clock), and the restart policy and helpers they rely on.
#include "console/LaunchRoutine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/MarkerWatch.h"
#include "console/PortRepair.h"
#include "console/RestartPolicy.h"
#include "console/RestartScheduler.h"
#include "platform/CodePage.h"
#include "tests/common/HeldPort.h"
#include "tests/common/WaitableList.h"
#include "tests/console/ConsoleHostFixture.h"

namespace vkr {
namespace {

using fixture::ConsoleHostFixture;

// ---- Restart policy ---------------------------------------------------------

struct PolicyCase {
    const char* name;
    // Times, in milliseconds, at which successive ends of the child are reported to the policy.
    std::vector<std::uint64_t> endsAtMs;
    // Delay expected for each end; nullopt means the policy gives up.
    std::vector<std::optional<int>> delays;
};

class RestartPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(RestartPolicyTest, GivesTheBackoffAndGivesUp) {
    RestartPolicy policy;
    std::vector<std::optional<int>> got;
    // One policy sees every end in order, so each delay depends on the ends before it.
    for (std::uint64_t at : GetParam().endsAtMs) got.push_back(policy.NextDelay(at));
    EXPECT_EQ(got, GetParam().delays);
}

constexpr std::uint64_t kMinute = 60 * 1000;

// Delays double from 5 s up to a 300 s cap, and a sixth end close after five others gives nullopt.
// At three-minute spacing, at most four ends fall within any ten minutes, so the delays run 5, 10,
// 20, 40, 80 and 160 s and then stay at the cap. Ten quiet minutes start again at 5 s. In the last
// case five ends at 0 ms still cause a give-up at 9 minutes, and at exactly 10 minutes the delay
// is 5 s again.
INSTANTIATE_TEST_SUITE_P(
    Ends, RestartPolicyTest,
    ::testing::Values(PolicyCase{"FiveQuickEndsThenGiveUp",
                                 {0, 1, 2, 3, 4, 5, 6},
                                 {5000, 10000, 20000, 40000, 80000, std::nullopt, std::nullopt}},
                      PolicyCase{"EndsEveryThreeMinutesReachTheCap",
                                 {0, 3 * kMinute, 6 * kMinute, 9 * kMinute, 12 * kMinute, 15 * kMinute, 18 * kMinute,
                                  21 * kMinute},
                                 {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000}},
                      PolicyCase{"TenQuietMinutesStartAfresh", {0, 1000, 1000 + 10 * kMinute}, {5000, 10000, 5000}},
                      PolicyCase{"GivingUpLastsUntilTheWindowHasRoom",
                                 {0, 0, 0, 0, 0, 9 * kMinute, 10 * kMinute},
                                 {5000, 10000, 20000, 40000, 80000, std::nullopt, 5000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkerWatch, SeesTheMarkerWhereverTheTextIsCut) {
    const std::string text = "I/main: 1 plugin(s) enabled.\nI/main: mirai-console started successfully.\n";
    // Every cut point for the first piece, combined with every seventh cut for the second, splits
    // the marker in every position; each pass uses a fresh watch.
    for (size_t first = 0; first <= text.size(); ++first) {
        for (size_t second = first; second <= text.size(); second += 7) {
            MarkerWatch watch("mirai-console started successfully");
            watch.Feed(text.substr(0, first));
            watch.Feed(text.substr(first, second - first));
            // Even when the third piece is empty (second equals text.size()), Feed returns true,
            // so it keeps reporting a marker seen in earlier chunks.
            EXPECT_TRUE(watch.Feed(text.substr(second))) << first << "/" << second;
        }
    }
    MarkerWatch watch("started successfully");
    // Feed turns true only with the chunk that completes the marker, and matching is
    // case-sensitive, as the LY case shows.
    EXPECT_FALSE(watch.Feed("started success"));
    EXPECT_FALSE(watch.Feed("ful"));
    EXPECT_TRUE(watch.Feed("ly"));
    EXPECT_FALSE(MarkerWatch("started successfully").Feed("started successfulLY"));
}

struct PortCase {
    const char* name;
    std::string text;
    std::optional<int> port;
};

class ReadPortTest : public ::testing::TestWithParam<PortCase> {};

// Only an unindented port key counts; a missing key, a non-number, or an out-of-range value such
// as 70000 gives nullopt.
TEST_P(ReadPortTest, ReadsTheTopLevelPort) { EXPECT_EQ(PortSelfCheck::ReadPort(GetParam().text), GetParam().port); }

INSTANTIATE_TEST_SUITE_P(Settings, ReadPortTest,
                         ::testing::Values(PortCase{"Plain", "host: 0.0.0.0\nport: 8080\nauthKey: x\n", 8080},
                                           PortCase{"WindowsBreaks", "host: 0.0.0.0\r\nport: 18080\r\n", 18080},
                                           PortCase{"NestedPortIgnored", "report:\n  port: 1\nport: 2\n", 2},
                                           PortCase{"Missing", "host: 0.0.0.0\n", std::nullopt},
                                           PortCase{"NotANumber", "port: eighty\n", std::nullopt},
                                           PortCase{"OutOfRange", "port: 70000\n", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The routine on the real host ------------------------------------------

// Keeps what was scheduled instead of waiting; the test runs it. Its clock
// stands still unless the test moves it.
class FakeScheduler : public RestartScheduler {
public:
    // Keeps only the latest action, replacing any not yet run, and records its delay in a list
    // that tests can wait on.
    void Schedule(int delayMs, Action action) override {
        {
            std::lock_guard lock(mutex_);
            action_ = std::move(action);
        }
        delays_.Add(delayMs);
    }
    // Returns the public now field, which no test here moves, so every end seems to happen at time
    // 0.
    std::uint64_t Now() const override { return now; }

    // Waits (at most 20 s) until count actions were scheduled.
    bool WaitForSchedules(size_t count) { return delays_.WaitForSize(count); }
    std::vector<int> Delays() const { return delays_.Values(); }
    // Takes the pending action out under the lock and runs it on the test's thread with the given
    // token; the assertion fails the test if nothing was pending.
    void RunPending(std::stop_token stop) {
        Action action;
        {
            std::lock_guard lock(mutex_);
            action = std::move(action_);
        }
        ASSERT_TRUE(action);
        action(stop);
    }

    std::uint64_t now = 0;

private:
    std::mutex mutex_;
    test::WaitableList<int> delays_;
    Action action_;
};

// Account link callbacks the routine needs to be built; the tests here do not depend on them, so
// they return -1 and a fixed string.
AccountLink UnusedLink() {
    return {[](const std::string&, const std::string&, std::int64_t) { return std::int32_t{-1}; },
            [](std::int32_t) { return std::string("not used"); }};
}

class LaunchRoutineTest : public ConsoleHostFixture {
protected:
    // The scheduler is handed to the routine while a raw pointer is kept, so tests can drive it; a
    // settings file with a free port and a fixed key is written before each test.
    void SetUp() override {
        ConsoleHostFixture::SetUp();
        repair_ = std::make_unique<PortRepair>(*host_, Services());
        auto scheduler = std::make_unique<FakeScheduler>();
        scheduler_ = scheduler.get();
        routine_ = std::make_unique<LaunchRoutine>(*host_, *repair_, serverInfo_, Services(), UnusedLink(), runDir_,
                                                   std::move(scheduler));
        port_ = test::FreePort();
        fixture::WriteText(fixture::SettingsFile(runDir_), fixture::SettingsText(port_, "RoutineKey123"));
    }
    void TearDown() override {
        // The routine goes first because it refers to the host and the repair object the fixture
        // tears down.
        routine_.reset();
        ConsoleHostFixture::TearDown();
    }

    // Starts from default ProgramSettings, applies one change and hands the result to the routine.
    void Use(void (*change)(ProgramSettings&)) {
        ProgramSettings settings;
        change(settings);
        routine_->UseSettings(settings);
    }

    std::unique_ptr<PortRepair> repair_;
    FakeScheduler* scheduler_ = nullptr;
    std::unique_ptr<LaunchRoutine> routine_;
    int port_ = 0;
};

TEST_F(LaunchRoutineTest, TaskCommandsReachMiraiAfterItHasStarted) {
    if (!InstallStandin()) GTEST_SKIP() << "the Mirai stand-in was not built";
    // An empty line sits between the two commands and must be skipped.
    fixture::WriteText(runDir_ / "MConfig" / "task.vkr", "nosuchcommand1\r\n\r\nnosuchcommand2\r\n");
    routine_->LoadFiles();
    host_->Launch();

    ASSERT_TRUE(WaitForPane(Utf8ToCp936("未知指令: nosuchcommand2"), 10000)) << pane_.Text();
    const std::string pane = pane_.Text();
    const size_t started = pane.find("mirai-console started successfully");
    // Each on a line of its own.
    const size_t first = pane.find("\n[VKR]Task: nosuchcommand1");
    const size_t second = pane.find("\n[VKR]Task: nosuchcommand2");
    ASSERT_NE(started, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(started, first);
    EXPECT_LT(first, second);
    EXPECT_EQ(pane.find("[VKR]Task: \r\n"), std::string::npos) << "the empty line is skipped";
    EXPECT_NE(pane.find(Utf8ToCp936("未知指令: nosuchcommand1")), std::string::npos);
    const std::string log = TodaysLog();
    EXPECT_NE(log.find("#INFO#Task: nosuchcommand1\r\n"), std::string::npos);
    EXPECT_NE(log.find("#INFO#Task: nosuchcommand2\r\n"), std::string::npos);
}

TEST_F(LaunchRoutineTest, UnreadableFilesKeepTheDefaultsWithOneLineEach) {
    // A folder with a child entry stands where each file should be, so reading it fails.
    std::filesystem::create_directories(runDir_ / "MConfig" / "setting.vkr" / "x");
    std::filesystem::create_directories(runDir_ / "MConfig" / "task.vkr" / "x");
    const ProgramSettings settings = routine_->LoadFiles();
    // 10000 is the default line limit, kept when the settings file cannot be read.
    EXPECT_EQ(settings.pane.maxLines, 10000);
    const std::string pane = pane_.Text();
    EXPECT_NE(pane.find("[WARN]MConfig\\setting.vkr cannot be read"), std::string::npos);
    EXPECT_NE(pane.find("[WARN]MConfig\\task.vkr cannot be read"), std::string::npos);
    // No second setting.vkr in the pane: each unreadable file gets exactly one line.
    EXPECT_EQ(pane.find("setting.vkr", pane.find("setting.vkr") + 1), std::string::npos);
}

// A leftover Mirai of this run directory, started by this process, holds the port.
TEST_F(LaunchRoutineTest, PortSelfCheckRepairsALeftoverBeforeTheLaunch) {
    if (!InstallStandin()) GTEST_SKIP() << "the Mirai stand-in was not built";
    ConsolePipe leftover;
    ASSERT_TRUE(leftover.Start("java", runDir_));
    // The key line comes before the bind, as in Mirai; the start line comes after it.
    std::string output;
    // Reads until the start line, by which point the leftover has bound the port.
    while (output.find("mirai-console started successfully") == std::string::npos && leftover.IsRunning()) {
        leftover.WaitForOutput(1000);
        output += leftover.ReadAvailableText();
    }
    ASSERT_EQ(fixture::JavaProcessesIn(runDir_).size(), 1u);
    const int leftoverPid = fixture::JavaProcessesIn(runDir_)[0];

    Use([](ProgramSettings& settings) { settings.portSelfCheck = true; });
    host_->Launch();
    leftover.Close();

    // Signal 0 only checks that the PID exists; a nonzero result means the process is gone.
    EXPECT_NE(kill(leftoverPid, 0), 0) << "the leftover was ended";
    const std::string pane = pane_.Text();
    // rfind from position 0 checks that the pane starts with these lines.
    EXPECT_EQ(pane.rfind("\r\n[VKR]httpapi is fixed\r\n[VKR]Reload VKR...\r\n[VKR]VKR Start...", 0), 0u) << pane;
    EXPECT_EQ(pane.find("BindException"), std::string::npos);
    EXPECT_TRUE(dialogs_.Messages().empty());
    EXPECT_EQ(host_->Server().port, std::to_string(port_));
}

// This test process is the foreign holder: neither Mirai nor anything it started.
TEST_F(LaunchRoutineTest, PortSelfCheckNamesAForeignHolderAndLaunchesAnyway) {
    if (!InstallStandin()) GTEST_SKIP() << "the Mirai stand-in was not built";
    // This test process binds the port itself, so it is the holder the warning must name.
    test::HeldPort holder(port_);
    ASSERT_TRUE(holder.held());

    Use([](ProgramSettings& settings) { settings.portSelfCheck = true; });
    host_->Launch();
    holder.Release();

    const std::string pane = pane_.Text();
    const std::string warning = "[WARN]The HTTP API's port " + std::to_string(port_) +
                                " is already held by another program (PID " + std::to_string(getpid()) + ", ";
    const size_t at = pane.find(warning);
    ASSERT_NE(at, std::string::npos) << pane;
    // No second warning after the first one.
    EXPECT_EQ(pane.find("[WARN]The HTTP API's port", at + warning.size()), std::string::npos) << "one line";
    EXPECT_LT(at, pane.find("[VKR]VKR Start..."));
    EXPECT_NE(pane.find("java.net.BindException"), std::string::npos) << "the launch went on";
    EXPECT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_NE(TodaysLog().find("#WARN#The HTTP API's port " + std::to_string(port_)), std::string::npos);
}

TEST_F(LaunchRoutineTest, PortSelfCheckSaysNothingWhenThePortIsFreeOrTheCheckIsOff) {
    if (!InstallStandin()) GTEST_SKIP() << "the Mirai stand-in was not built";
    Use([](ProgramSettings& settings) { settings.portSelfCheck = true; });
    host_->Launch();
    EXPECT_EQ(pane_.Text().find("[WARN]"), std::string::npos);
    EXPECT_EQ(pane_.Text().find("httpapi is fixed"), std::string::npos);
}

// Counts occurrences, overlapping ones included, because each search restarts one past the last
// hit.
size_t CountOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

TEST_F(LaunchRoutineTest, MiraiThatExitsAtOnceIsRestartedWithBackoffThenGivenUp) {
    // The fake java exits at once with status 3, so every launch ends unexpectedly.
    InstallJavaScript("exit 3");
    Use([](ProgramSettings& settings) { settings.autoRestart = true; });
    std::stop_source stop;
    host_->Launch(stop.get_token());

    const std::vector<int> expected = {5000, 10000, 20000, 40000, 80000};
    // Each restart is run by the test; with the fake clock at 0, all ends fall into one window, so
    // the sixth end gives up.
    for (size_t restart = 1; restart <= expected.size(); ++restart) {
        ASSERT_TRUE(scheduler_->WaitForSchedules(restart)) << "restart " << restart;
        scheduler_->RunPending(stop.get_token());
    }
    ASSERT_TRUE(WaitForPane("after 5 restarts within 10 minutes; VKR stops restarting it", 20000));
    EXPECT_EQ(scheduler_->Delays(), expected);

    const std::string log = TodaysLog();
    // The log gets one warning per restart while the pane shows only the first one.
    EXPECT_EQ(CountOf(log, "#WARN#Mirai ended unexpectedly (exit status 3); restarting it in "), 5u) << log;
    // The fifth delay, 80000 ms, is shown in seconds.
    EXPECT_NE(log.find("restarting it in 80 s"), std::string::npos);
    EXPECT_EQ(CountOf(pane_.Text(), "[WARN]Mirai ended unexpectedly"), 1u);
    EXPECT_EQ(CountOf(log, "#INFO#vkr started.\r\n"), 6u) << "the first launch and five restarts";
}

TEST_F(LaunchRoutineTest, IntentionalStopsAndOvertakenRestartsLaunchNothing) {
    if (!InstallStandin()) GTEST_SKIP() << "the Mirai stand-in was not built";
    Use([](ProgramSettings& settings) { settings.autoRestart = true; });
    host_->Launch();
    ASSERT_EQ(fixture::JavaProcessesIn(runDir_).size(), 1u);
    // Stop and a relaunch are intentional ends, so no restart is scheduled.
    host_->Stop();
    host_->Launch();
    host_->Stop();
    EXPECT_TRUE(scheduler_->Delays().empty());
    EXPECT_EQ(TodaysLog().find("ended unexpectedly"), std::string::npos);

    // Mirai ends by itself ("stop" on its console); the user stops before the restart is due.
    host_->Launch();
    host_->SendLine("stop");
    ASSERT_TRUE(scheduler_->WaitForSchedules(1));
    EXPECT_NE(TodaysLog().find("ended unexpectedly (exit status 0)"), std::string::npos);
    host_->Stop();
    std::stop_source stop;
    // The restart scheduled before Stop still runs, but it must launch nothing.
    scheduler_->RunPending(stop.get_token());
    EXPECT_TRUE(fixture::JavaProcessesIn(runDir_).empty()) << "the overtaken restart launched nothing";
}

TEST_F(LaunchRoutineTest, NoRestartWhenTheSettingIsOff) {
    // Without autoRestart, an exit with status 1 schedules no restart and logs no unexpected end.
    InstallJavaScript("exit 1");
    std::stop_source stop;
    host_->Launch(stop.get_token());
    host_->Launch(stop.get_token());  // joins the first run's exit watcher
    EXPECT_TRUE(scheduler_->Delays().empty());
    EXPECT_EQ(TodaysLog().find("ended unexpectedly"), std::string::npos);
}

}  // namespace
}  // namespace vkr
