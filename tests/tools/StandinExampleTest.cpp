// The example bot shipped for bot authors, run against the stand-in.
#include <cstdlib>
#include <fstream>
#include <future>

#include "tests/tools/StandinApiFixture.h"

namespace vkr::test {
namespace {

// The Python example bot runs through the shell as a child process. Its stdout and stderr are
// redirected to bot.txt in the test's directory.
TEST_F(StandinApi, ExampleBotAnswersPingWithPongInAGroup) {
    std::string output = (dir_.path() / "bot.txt").string();
    std::string command = std::string(VKR_PYTHON) + " " + VKR_STANDIN_SOURCE_DIR +
                          "/examples/ping_pong_bot.py --port " + std::to_string(port_) +
                          " --key velkorin-key --qq 12345 --replies 1 --seconds 30 > " + output + " 2>&1";
    // std::launch::async starts the bot on its own thread, so the test can inject events while the
    // bot polls. With --replies 1 the bot is expected to exit with 0 after one answer.
    std::future<int> bot = std::async(std::launch::async, [command] { return std::system(command.c_str()); });
    // The bot's verify shows as the simulated account's line.
    ASSERT_TRUE(standin_->WaitForOutput("Bot(12345) is simulated"));
    Inject("event group 20002 10003 hello");
    Inject("event group 20001 10001 ping");
    EXPECT_TRUE(standin_->WaitForOutput("Group(20001) <- pong", std::chrono::seconds(30)));
    // get() blocks until std::system returns, which is the bot's exit status as passed back by the
    // shell.
    EXPECT_EQ(bot.get(), 0);
    std::ifstream in(output);
    std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find("API version 1.10.0"), std::string::npos) << printed;
    EXPECT_NE(printed.find("answered 1 ping(s)"), std::string::npos) << printed;
    EXPECT_EQ(standin_->Output().find("Group(20002) <-"), std::string::npos) << "only ping is answered";

    // The record file lists every request. The bot is expected to begin with /about, send at least
    // one group message, and end with /release.
    std::vector<std::string> paths;
    for (const Json& line : RecordedLines()) paths.push_back(line.value("path", ""));
    EXPECT_EQ(paths.front(), "/about");
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/sendGroupMessage"), paths.end());
    EXPECT_EQ(paths.back(), "/release");
}

}  // namespace
}  // namespace vkr::test
