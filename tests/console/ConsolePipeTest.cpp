/*
 * Exercises ConsolePipe, which runs a child command and exchanges bytes with it over pipes, using
 * real children such as cat, sh and printf. The helpers poll WaitForOutput and ReadAvailableBytes,
 * or IsRunning, until a 10-second patience runs out, so a stuck child fails a test instead of
 * hanging it. The tests cover calls on a pipe that was never started, the line endings WriteLine
 * adds, and conversion between CP936 text and the UTF-8 bytes the child sees. They also cover
 * holding back a split character, output left by an ended child, ending child process trees on
 * Close, descriptor leaks, working folders, seeking and command-line splitting.
 */
#include "console/ConsolePipe.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/FileSystem.h"
#include "tests/common/CaseName.h"
#include "tests/common/ClosingPump.h"
#include "tests/common/TempDir.h"

namespace vkr {
namespace {

using namespace std::chrono_literals;

// Upper bound, in milliseconds, on every wait in this file: long enough for a slow machine, yet
// finite so a broken pipe ends the test.
constexpr int kPatienceMs = 10000;

// Reads raw output until want bytes arrived or the patience ran out.
std::string ReadBytesUntil(ConsolePipe& pipe, size_t want) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    // Stops on whichever comes first, so the result may hold fewer bytes on timeout or more than
    // want if the child sent more; callers therefore compare the whole string.
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        // Waits at most 100 ms so the deadline is checked at least that often; the result is
        // ignored because an empty read appends nothing.
        pipe.WaitForOutput(100);
        got += pipe.ReadAvailableBytes();
    }
    return got;
}

// Waits (without reading) until the child has ended.
bool WaitUntilEnded(ConsolePipe& pipe) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    // Polls every 10 ms and reports false if the child still runs past the deadline.
    while (pipe.IsRunning()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Reads /proc/self/fd, so this works only on Linux; both counts in a test are taken the same way,
// so comparing them shows only descriptors left by the code run between them.
size_t OpenDescriptorCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A default-constructed pipe has no child: every call reports failure through its return value
// (-1, an empty string or false) instead of throwing.
TEST(ConsolePipe, NeverStartedPipeFailsQuietly) {
    ConsolePipe pipe;
    std::string line = "help";
    EXPECT_TRUE(pipe.IsRunning());  // no child to be found ended
    EXPECT_EQ(pipe.BytesWaiting(), -1);
    EXPECT_EQ(pipe.ReadAvailableText(), "");
    EXPECT_EQ(pipe.ReadBytes(10), "");
    EXPECT_FALSE(pipe.WriteLine(line));
    EXPECT_EQ(pipe.GetPosition(), -1);
    EXPECT_FALSE(pipe.Seek(1, 0));
    EXPECT_FALSE(pipe.WaitForOutput(10));
    EXPECT_FALSE(pipe.Close());
}

TEST(ConsolePipe, WriteLineEndsEachLineOnceAndChangesTheCallersLine) {
    struct Case {
        std::string line;
        std::string sent;
    };
    // WriteLine appends CRLF unless the line already ends with it, and a lone trailing CR still
    // gets a full CRLF after it; the caller's string is changed to exactly what was sent.
    const Case cases[] = {
        {"stop", "stop\r\n"},
        {"list\r\n", "list\r\n"},
        {"", "\r\n"},
        {"half\r", "half\r\r\n"},
    };
    ConsolePipe pipe;
    // cat echoes every byte back, so reading c.sent.size() bytes shows exactly what the child
    // received.
    ASSERT_TRUE(pipe.Start("cat"));
    for (const Case& c : cases) {
        std::string line = c.line;
        ASSERT_TRUE(pipe.WriteLine(line)) << c.line;
        EXPECT_EQ(line, c.sent);
        EXPECT_EQ(ReadBytesUntil(pipe, c.sent.size()), c.sent) << "the child received other bytes";
    }
    EXPECT_TRUE(pipe.Close());
}

TEST(ConsolePipe, TextsCrossThePipeAsUtf8AndComeBackAsCp936) {
    const std::string niHaoCp936 = "\xC4\xE3\xBA\xC3";
    ConsolePipe pipe;
    ASSERT_TRUE(pipe.Start("cat"));
    ASSERT_TRUE(pipe.WriteText(niHaoCp936));
    // The four CP936 bytes reach the child as six UTF-8 bytes, which cat echoes unchanged through
    // the raw byte read.
    EXPECT_EQ(ReadBytesUntil(pipe, 6), "\xE4\xBD\xA0\xE5\xA5\xBD");
    ASSERT_TRUE(pipe.WriteText(niHaoCp936));
    ASSERT_TRUE(pipe.WaitForOutput(kPatienceMs));
    std::string text;
    while (text.size() < 4 && pipe.WaitForOutput(kPatienceMs)) text += pipe.ReadAvailableText();
    EXPECT_EQ(text, niHaoCp936);
    // An empty write counts as a failure.
    EXPECT_FALSE(pipe.WriteBytes(""));
    pipe.Close();
}

TEST(ConsolePipe, CharacterSplitAcrossTwoWritesArrivesWhole) {
    ConsolePipe pipe;
    // "你" is E4 BD A0 in UTF-8 and C4 E3 in CP936.
    ASSERT_TRUE(pipe.Start(R"(sh -c "printf '\344\275'; read go; printf '\240!'")"));
    // The child prints the first two bytes of a three-byte UTF-8 character, then blocks on read
    // until the test sends a line.
    ASSERT_TRUE(pipe.WaitForOutput(kPatienceMs));
    EXPECT_EQ(pipe.ReadAvailableText(), "") << "half a character must be held back";
    std::string go = "go";
    // Unblocks the child, which prints the last byte and '!'; the held-back bytes join them and
    // come out as two CP936 bytes plus '!'.
    ASSERT_TRUE(pipe.WriteLine(go));
    std::string rest;
    while (rest.size() < 3 && pipe.WaitForOutput(kPatienceMs)) rest += pipe.ReadAvailableText();
    EXPECT_EQ(rest, "\xC4\xE3!");
    pipe.Close();
}

TEST(ConsolePipe, OutputOfAnEndedChildStaysReadableAndZeroByteCutsText) {
    ConsolePipe pipe;
    // printf writes 10 bytes: four for last, the zero byte and five for words.
    ASSERT_TRUE(pipe.Start(R"(printf "last\0words")"));
    ASSERT_TRUE(WaitUntilEnded(pipe));
    EXPECT_FALSE(pipe.IsRunning());
    // The ended child's output still waits in the pipe, so all 10 bytes are counted.
    EXPECT_EQ(pipe.BytesWaiting(), 10);
    // Text stops at the zero byte, yet the read consumes everything that was waiting.
    EXPECT_EQ(pipe.ReadAvailableText(), "last");
    EXPECT_EQ(pipe.ReadAvailableText(), "") << "bytes after the zero went with that read";
    EXPECT_TRUE(pipe.Close());
}

TEST(ConsolePipe, WritingToAChildThatEndedFailsWithoutEndingThisProcess) {
    ConsolePipe pipe;
    ASSERT_TRUE(pipe.Start("true"));
    // Waiting for the end first makes sure the child's input pipe has no reader when the write
    // happens.
    ASSERT_TRUE(WaitUntilEnded(pipe));
    std::string line = "anyone there?";
    EXPECT_FALSE(pipe.WriteLine(line));  // a SIGPIPE would have ended the test run here
    pipe.Close();
}

// Close ends a process the child names on its first line of output.
struct CloseCase {
    // Suffix of the generated test name.
    const char* name;
    // Command whose first output line is the PID that Close must end.
    const char* commandLine;
};

class ConsolePipeClose : public testing::TestWithParam<CloseCase> {};

TEST_P(ConsolePipeClose, EndsTheNamedProcess) {
    ConsolePipe pipe;
    ASSERT_TRUE(pipe.Start(GetParam().commandLine));
    std::string pidLine;
    while (pidLine.find('\n') == std::string::npos && pipe.WaitForOutput(kPatienceMs))
        pidLine += pipe.ReadAvailableText();
    // std::stoi stops at the newline and throws if the line has no leading number, which fails the
    // test.
    const int named = std::stoi(pidLine);
    EXPECT_TRUE(pipe.Close());
    EXPECT_TRUE(test::ProcessEnds(named));
    // After Close the pipe answers like one that was never started.
    EXPECT_EQ(pipe.BytesWaiting(), -1) << "the pipes are closed";
}

// The first case names a background sleep started by the shell, so Close must reach processes the
// child started and not only the child itself; the second names a shell that ignores SIGTERM,
// which must still end.
INSTANTIATE_TEST_SUITE_P(Children, ConsolePipeClose,
                         testing::Values(CloseCase{"EverythingTheChildStarted", R"(sh -c "sleep 100 & echo $!; wait")"},
                                         CloseCase{"AChildThatIgnoresTheRequestToEnd",
                                                   R"(sh -c "trap '' TERM; echo $$; while :; do sleep 0.1; done")"}),
                         test::NameFromDescription());

TEST(ConsolePipe, FailedAndRepeatedStartsLeakNoDescriptors) {
    const size_t before = OpenDescriptorCount();
    {
        ConsolePipe pipe;
        // A missing program fails to start and leaves the pipe as if it had never been started.
        EXPECT_FALSE(pipe.Start("no-such-program-vkr"));
        EXPECT_EQ(pipe.BytesWaiting(), -1);
        ASSERT_TRUE(pipe.Start("cat"));
        ASSERT_TRUE(pipe.Start("cat"));  // the first child is closed, not orphaned
        EXPECT_TRUE(pipe.Close());
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ConsolePipe, ChildWorksInTheFolderItWasGivenAndThisProcessStaysWhereItWas) {
    test::TempDir dir;
    const std::filesystem::path here = std::filesystem::current_path();
    ConsolePipe pipe;
    // pwd -P prints the physical path, so the expected path is canonicalised too, in case the
    // temporary folder lies behind a symlink.
    ASSERT_TRUE(pipe.Start("pwd -P", dir.path()));
    const std::string expected = std::filesystem::canonical(dir.path()).string() + "\n";
    EXPECT_EQ(ReadBytesUntil(pipe, expected.size()), expected);
    // Only the child's folder was set; this process's current folder is unchanged.
    EXPECT_EQ(std::filesystem::current_path(), here);
    pipe.Close();
    EXPECT_FALSE(pipe.Start("pwd", dir.path() / "missing")) << "a child that cannot enter its folder is not started";
}

TEST(ConsolePipe, SeekOriginsOnASeekableHandle) {
    struct Case {
        int origin;
        long long distance;
        long long position;
    };
    const Case cases[] = {
        {1, 2, 2},   // from the start
        {2, -3, 7},  // from the end
        {3, 2, 6},   // from the current position
        {7, 2, 2},   // unknown origins count as the start
        {0, 2, 2},
    };
    test::TempDir dir;
    const auto path = dir.path() / "ten.bin";
    std::ofstream(path) << "0123456789";
    // Each case opens the ten-byte file afresh and first moves to 4 from the start, so +2 from the
    // current position gives 6 and -3 from the end gives 10 - 3 = 7.
    for (const Case& c : cases) {
        FILE* file = fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(MoveFilePointer(fileno(file), 4, 1), 4);
        EXPECT_EQ(MoveFilePointer(fileno(file), c.distance, c.origin), c.position) << "origin " << c.origin;
        fclose(file);
    }
}

// A pipe has no position: GetPosition gives -1 and Seek fails, with or without an origin.
TEST(ConsolePipe, PipeHasNoFilePointer) {
    ConsolePipe pipe;
    ASSERT_TRUE(pipe.Start("cat"));
    EXPECT_EQ(pipe.GetPosition(), -1);
    EXPECT_FALSE(pipe.Seek(std::nullopt, 0));
    EXPECT_FALSE(pipe.Seek(3, 1));
    pipe.Close();
}

TEST(ConsolePipe, CommandLineSplitsOnBlanksOutsideQuotes) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    // Words split on spaces and tabs; double quotes keep blanks inside one word and are removed,
    // an empty quoted pair gives an empty word, and an empty line gives no words.
    const Case cases[] = {
        {"cat", {"cat"}},
        {R"(java -cp "./libs/*" Main)", {"java", "-cp", "./libs/*", "Main"}},
        {"  sh\t -c  x ", {"sh", "-c", "x"}},
        {R"(prog "" end)", {"prog", "", "end"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

}  // namespace
}  // namespace vkr
