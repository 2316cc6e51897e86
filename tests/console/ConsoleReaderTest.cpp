/*
 * Tests ConsoleReader, which is given a ConsolePipe and a ConsolePaneModel and copies the child's
 * output into the pane while the test goes on. The fixture owns all three, and its destructor
 * stops the reader before it closes the pipe being read. Tests wait either for the pane to grow or
 * for WaitUntilEnded, each within a 10-second patience, and then compare the pane's whole text.
 */
#include "console/ConsoleReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/ConsolePaneModel.h"
#include "console/ConsolePipe.h"

namespace vkr {
namespace {

using namespace std::chrono_literals;

constexpr int kPatienceMs = 10000;

class ConsoleReaderTest : public ::testing::Test {
protected:
    ~ConsoleReaderTest() override {
        reader.Stop();
        pipe.Close();
    }

    // Polls every 10 ms until pane.Size() reaches size; it counts slept time, not clock time, and
    // gives up once more than kPatienceMs has been counted.
    bool WaitForPaneSize(size_t size) {
        for (int waited = 0; pane.Size() < size; waited += 10) {
            if (waited > kPatienceMs) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    ConsolePipe pipe;
    ConsolePaneModel pane;
    // Declared after pipe and pane, so it is constructed after them and destroyed before them.
    ConsoleReader reader{pipe, pane};
};

TEST_F(ConsoleReaderTest, ChunksJoinAsTheChildPrintedThem) {
    ASSERT_TRUE(pipe.Start(R"(sh -c "printf 'A\r\nB'; read go; printf 'C\r\n'")"));
    reader.Start();
    // 4 is the size of A\r\nB, everything the child prints before it blocks on read.
    ASSERT_TRUE(WaitForPaneSize(4));
    std::string go = "go";
    ASSERT_TRUE(pipe.WriteLine(go));
    ASSERT_TRUE(reader.WaitUntilEnded(kPatienceMs)) << "the reader ends once the child has ended";
    // B and C came in two chunks: still one line, and no empty line between chunks.
    EXPECT_EQ(pane.Text(), "A\r\nBC\r\n");
}

TEST_F(ConsoleReaderTest, OutputWaitingWhenTheChildEndedIsShown) {
    ASSERT_TRUE(pipe.Start(R"(printf "last words")"));
    while (pipe.IsRunning()) std::this_thread::sleep_for(10ms);
    reader.Start();
    ASSERT_TRUE(reader.WaitUntilEnded(kPatienceMs));
    EXPECT_EQ(pane.Text(), "last words");
}

TEST_F(ConsoleReaderTest, OutputBeyondThePipeCapacityArrivesComplete) {
    pane.ApplyOptions(PaneOptions{ColourMode::Colour, 0});
    // seq writes far more than a pipe buffer holds, so all 100000 lines arrive only if the reader
    // keeps draining while the child writes.
    ASSERT_TRUE(pipe.Start(R"(sh -c "seq 1 100000")"));
    reader.Start();
    ASSERT_TRUE(reader.WaitUntilEnded(kPatienceMs));
    std::string expected;
    for (int i = 1; i <= 100000; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(pane.Text(), expected);
}

TEST_F(ConsoleReaderTest, StopEndsAWaitingReaderAndStartBeginsAnew) {
    ASSERT_TRUE(pipe.Start("cat"));
    reader.Start();
    EXPECT_FALSE(reader.WaitUntilEnded(100)) << "a silent child keeps the reader waiting";
    reader.Stop();
    EXPECT_FALSE(reader.IsReading());
    EXPECT_TRUE(pipe.IsRunning()) << "stopping the reader leaves the child alone";

    reader.Start();
    reader.Start();  // replaces the reader just started; still one reader
    std::string line = "echo";
    ASSERT_TRUE(pipe.WriteLine(line));
    // 6 is the size of echo\r\n, which cat sends back.
    ASSERT_TRUE(WaitForPaneSize(6));
    EXPECT_EQ(pane.Text(), "echo\r\n");
    reader.Stop();
    EXPECT_FALSE(reader.IsReading());
}

TEST_F(ConsoleReaderTest, ReaderOfAPipeNeverStartedWaitsUntilStopped) {
    reader.Start();
    EXPECT_FALSE(reader.WaitUntilEnded(100));
    reader.Stop();
    // After Stop no reader is left, so even a zero-length wait succeeds.
    EXPECT_TRUE(reader.WaitUntilEnded(0));
    EXPECT_EQ(pane.Text(), "");
}

}  // namespace
}  // namespace vkr
