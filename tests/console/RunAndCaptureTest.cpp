/*
 * Tests RunAndCapture, which runs a shell command and returns its standard output and error as one
 * CP936 string, serving window events through an EventPump while it waits. A stop token ends the
 * command and what it started, and the result is then nullopt.
 */
#include "console/RunAndCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/EventPump.h"
#include "tests/common/ClosingPump.h"
#include "tests/common/TempDir.h"

namespace vkr {
namespace {

class CountingPump : public EventPump {
public:
    // Counts calls so a test can see that events were served repeatedly while waiting.
    void ServePendingEvents(int) override { ++served; }
    int served = 0;
};

TEST(RunAndCapture, CapturesEverythingTheCommandWrote) {
    struct Case {
        std::string command;
        std::string output;
    };
    const Case cases[] = {
        {"echo out; echo err >&2; echo out again", "out\nerr\nout again\n"},  // one pipe, in order
        {"exit 3", ""},
        {R"(printf '\344\275\240\345\245\275')", "\xC4\xE3\xBA\xC3"},  // UTF-8 in, CP936 out
        {R"(printf 'cut\0here')", "cut"},                              // a zero byte ends the piece
        {"echo \xC4\xE3", "\xC4\xE3\n"},                               // the command itself is CP936
    };
    for (const Case& c : cases) {
        CountingPump pump;
        EXPECT_EQ(RunAndCapture(c.command, pump), c.output) << c.command;
    }
}

TEST(RunAndCapture, FailedCommandGivesTheInterpretersComplaint) {
    CountingPump pump;
    // value_or("") turns a nullopt result into a failed search rather than a bad access.
    EXPECT_NE(RunAndCapture("no-such-command-vkr", pump).value_or("").find("not found"), std::string::npos);
}

TEST(RunAndCapture, OutputBeyondThePipeCapacityIsComplete) {
    CountingPump pump;
    std::string expected;
    // seq 1 50000 writes 288894 bytes, far beyond a pipe's usual 64 KB, so reading must go on
    // while the command runs.
    for (int i = 1; i <= 50000; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(RunAndCapture("seq 1 50000", pump), expected);
}

TEST(RunAndCapture, ServesWindowEventsWhileWaiting) {
    CountingPump pump;
    EXPECT_EQ(RunAndCapture("sleep 0.3; echo x", pump), "x\n");
    // More than one call shows events were served throughout the 0.3 second wait, not just once.
    EXPECT_GT(pump.served, 1);
}

TEST(RunAndCapture, StopKillsTheCommandAndWhatItStartedAtOnce) {
    test::TempDir dir;
    const std::filesystem::path pidFile = dir.path() / "pid";
    test::ClosingPump pump(pidFile);
    // The shell starts a child that would sleep for minutes and never answer.
    const std::string child = test::WritePidTo(pidFile) + "; exec sleep 600";
    const std::optional<std::string> output =
        RunAndCapture("sh -c \"" + child + "\"; echo never", pump, pump.closing.get_token(), dir.path());
    EXPECT_EQ(output, std::nullopt) << "a cancelled capture gives nothing to use";
    ASSERT_FALSE(test::PidIn(pidFile).empty());
    EXPECT_TRUE(test::ProcessEnds(std::stoi(test::PidIn(pidFile))));
}

TEST(RunAndCapture, StopRequestedBeforehandRunsNothingToTheEnd) {
    CountingPump pump;
    std::stop_source stopped;
    stopped.request_stop();
    // A stop requested before the call yields nullopt without waiting out the 600 seconds.
    EXPECT_EQ(RunAndCapture("sleep 600", pump, stopped.get_token()), std::nullopt);
}

}  // namespace
}  // namespace vkr
