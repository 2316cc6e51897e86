// The stand-in's console side: what it prints at start, its settings file,
// its bind failure and the ways it stops.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/common/FreePort.h"
#include "tests/common/StandinProcess.h"
#include "tests/common/TempDir.h"
#include "tests/common/TextFiles.h"

namespace vkr::test {
namespace {

// The last start line, which the tests wait for before they read the output.
const std::string kStarted = "mirai-console started successfully.";
// A start delay of zero; the SIGTERM test instead sets 60000 to catch the process while it waits.
const StandinProcess::Env kFast = {{"VKR_STANDIN_STARTUP_MS", "0"}};

// Splits on '\n' only, so a trailing '\r' stays part of its line, and a final newline adds no
// empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

// A coloured line as the console prints it, e.g. Line("92", "I", "main", "x").
std::regex LinePattern(const std::string& colour, const std::string& level, const std::string& rest) {
    // The colour code goes between ESC[ and m, and the line ends with ESC[0m ESC[m. The arguments
    // are pasted in as regex text, so callers must escape dots themselves; e.g. "92" gives a green
    // line.
    return std::regex("\x1b\\[" + colour + "m\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d " + level + "/" + rest +
                      "\x1b\\[0m\x1b\\[m");
}

TEST(StandinConsole, StartLinesAreColouredInOrderAndCarryAddressAndKey) {
    TempDir dir;
    int port = FreePort();
    WriteSettings(dir.path(), port, "velkorin-key");
    StandinProcess standin(dir.path(), kFast);
    ASSERT_TRUE(standin.WaitForOutput(kStarted));
    std::string text = standin.Output();

    std::vector<std::string> lines = Lines(text);
    std::string address = "127\\.0\\.0\\.1:" + std::to_string(port);
    std::vector<std::regex> expected = {
        LinePattern("92", "I", "main: Starting mirai-console\\.\\.\\."),
        LinePattern("92", "I", "net\\.mamoe\\.mirai-api-http: Starting Mirai HTTP Server in " + address),
        LinePattern("92", "I", "Mirai HTTP API: Http api server is running with authKey: velkorin-key"),
        LinePattern("92", "I", "main: mirai-console started successfully\\."),
    };
    // Matches the expected lines as an ordered subsequence: next moves on only when the next
    // pattern matches, so other lines may sit between them but a swapped order fails.
    size_t next = 0;
    for (const std::string& line : lines) {
        if (next < expected.size() && std::regex_match(line, expected[next])) ++next;
    }
    EXPECT_EQ(next, expected.size()) << text;
    // The settings file already holds a key, so the initial-key warning must not appear.
    EXPECT_EQ(text.find("USING INITIAL KEY"), std::string::npos);
    EXPECT_NE(text.find("never logs in to QQ"), std::string::npos);
    // Every line is one complete coloured line.
    for (const std::string& line : lines) EXPECT_TRUE(line.ends_with("\x1b[0m\x1b[m")) << line;
}

TEST(StandinConsole, MissingOrBlankSettingsAreWrittenWithAnInitialKey) {
    // Runs once with no settings file and once with a file holding only whitespace; both must be
    // replaced by a generated file.
    for (std::optional<std::string> existing : {std::optional<std::string>(), std::optional<std::string>(" \n\n")}) {
        TempDir dir;
        std::filesystem::path file = dir.path() / "config" / "net.mamoe.mirai-api-http" / "setting.yml";
        if (existing) {
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << *existing;
        }
        StandinProcess standin(dir.path(), kFast);
        ASSERT_TRUE(standin.WaitForOutput(kStarted));

        std::smatch key;
        std::string settings = ReadText(file);
        // The key is INITKEY plus eight alphanumerics and must sit on a line of its own inside the
        // file, not at its start.
        ASSERT_TRUE(std::regex_search(settings, key, std::regex("\nauthKey: (INITKEY[A-Za-z0-9]{8})\n"))) << settings;
        EXPECT_NE(settings.find("\nport: 8080\n"), std::string::npos);
        EXPECT_NE(settings.find("\ncacheSize: 4096\n"), std::string::npos);
        std::string text = standin.Output();
        EXPECT_TRUE(std::regex_search(
            text, LinePattern("91", "W", "net\\.mamoe\\.mirai-api-http: USING INITIAL KEY, please edit the key")));
        EXPECT_NE(text.find("Starting Mirai HTTP Server in 0.0.0.0:8080\x1b[0m"), std::string::npos);
        // key[1] is the generated key taken from the file, so the console must print the same key
        // it wrote.
        EXPECT_NE(text.find("Http api server is running with authKey: " + key[1].str() + "\x1b[0m"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data" / "net.mamoe.mirai-api-http" / "images"));
    }
}

TEST(StandinConsole, TakenPortGivesOneErrorBlockAfterTheKeyLineAndTheConsoleCarriesOn) {
    // Binding to port 0 lets the kernel pick a free loopback port, and listen then holds it, so
    // the server's bind to that port fails.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);

    TempDir dir;
    WriteSettings(dir.path(), ntohs(address.sin_port), "velkorin-key");
    StandinProcess standin(dir.path(), kFast);
    ASSERT_TRUE(standin.WaitForOutput(kStarted));
    // The "status" answer shows that the console still reads commands after the bind failure.
    standin.WriteLine("status");
    ASSERT_TRUE(standin.WaitForOutput("Sessions: 0"));
    std::string text = standin.Output();
    ::close(holder);

    const std::string first = "E/Mirai HTTP API: java.net.BindException: Address already in use\n";
    size_t error = text.find(first);
    ASSERT_NE(error, std::string::npos) << text;
    EXPECT_LT(text.find("Http api server is running with authKey: velkorin-key"), error);
    // Finds the start of the line holding the error; if no newline comes before it, npos plus one
    // wraps round to 0.
    size_t lineStart = text.rfind('\n', error) + 1;
    // Between the line start and "E/" there may be only the red colour code and a timestamp.
    EXPECT_TRUE(std::regex_match(text.substr(lineStart, error - lineStart),
                                 std::regex("\x1b\\[31m\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ")));
    // The stack trace sits inside the same coloured block.
    size_t blockEnd = text.find("\x1b[0m\x1b[m\n", error);
    std::string block = text.substr(error, blockEnd - error);
    EXPECT_NE(block.find("\njava.net.BindException: Address already in use\n\tat "), std::string::npos) << block;
    // The error text must not carry the ": bind" suffix.
    EXPECT_EQ(block.find(": bind"), std::string::npos);
    standin.WriteLine("stop");
    EXPECT_EQ(standin.WaitForExit(), 0);
}

// Tests the bounds on both sides: 7 characters are refused, 8 and 128 are accepted, and 129 is
// refused. The start still reaches kStarted in every case.
TEST(StandinConsole, KeyLengthOutsideEightTo128StopsTheServerBeforeTheKeyLine) {
    struct Case {
        std::string key;
        bool accepted;
    };
    for (const Case& c : {Case{"short77", false}, Case{"exactly8", true}, Case{std::string(128, 'k'), true},
                          Case{std::string(129, 'k'), false}}) {
        TempDir dir;
        WriteSettings(dir.path(), FreePort(), c.key);
        StandinProcess standin(dir.path(), kFast);
        ASSERT_TRUE(standin.WaitForOutput(kStarted));
        std::string text = standin.Output();
        bool keyLine = text.find("Http api server is running with authKey: ") != std::string::npos;
        bool refused = text.find(
                           "E/net.mamoe.mirai-api-http: java.lang.IllegalArgumentException: Expected "
                           "authKey length is between 8 to 128") != std::string::npos;
        // The key size is printed on failure because the 128- and 129-character keys are
        // unreadable.
        EXPECT_EQ(keyLine, c.accepted) << c.key.size();
        EXPECT_EQ(refused, !c.accepted) << c.key.size();
    }
}

TEST(StandinConsole, UnreadableSettingsAreReportedAndNoServerStarts) {
    TempDir dir;
    std::filesystem::path folder = dir.path() / "config" / "net.mamoe.mirai-api-http";
    std::filesystem::create_directories(folder);
    // A port that is not a number must stop the HTTP server from starting and leave the file as it
    // was written.
    std::ofstream(folder / "setting.yml") << "host: 127.0.0.1\nport: eighty\nauthKey: velkorin-key\n";
    StandinProcess standin(dir.path(), kFast);
    ASSERT_TRUE(standin.WaitForOutput(kStarted));
    std::string text = standin.Output();
    EXPECT_NE(text.find("E/net.mamoe.mirai-api-http: "), std::string::npos);
    EXPECT_NE(text.find("For input string: \"eighty\""), std::string::npos);
    EXPECT_EQ(text.find("Starting Mirai HTTP Server"), std::string::npos);
    EXPECT_EQ(ReadText(folder / "setting.yml"), "host: 127.0.0.1\nport: eighty\nauthKey: velkorin-key\n")
        << "a file the user wrote is never replaced";
}

TEST(StandinConsole, StopsCleanlyOnStopEndOfInputAndSigterm) {
    enum class Way { StopLine, StopLineWithCr, SlashStop, EndOfInput, Sigterm };
    // Each way of stopping gets a fresh process and must exit with 0 and print the stopping line.
    // The CR variant checks that a trailing '\r' is stripped from the command.
    for (Way way : {Way::StopLine, Way::StopLineWithCr, Way::SlashStop, Way::EndOfInput, Way::Sigterm}) {
        TempDir dir;
        WriteSettings(dir.path(), FreePort(), "velkorin-key");
        StandinProcess standin(dir.path(), kFast);
        ASSERT_TRUE(standin.WaitForOutput(kStarted));
        switch (way) {
            case Way::StopLine: standin.WriteLine("stop"); break;
            case Way::StopLineWithCr: standin.WriteLine("stop\r"); break;
            case Way::SlashStop: standin.WriteLine("/stop"); break;
            case Way::EndOfInput: standin.CloseInput(); break;
            case Way::Sigterm: standin.Signal(SIGTERM); break;
        }
        EXPECT_EQ(standin.WaitForExit(), 0) << static_cast<int>(way);
        EXPECT_NE(standin.Output().find("Stopping mirai-console"), std::string::npos);
    }
}

// No settings are written, and the 60-second delay keeps the process short of starting the server
// when SIGTERM arrives.
TEST(StandinConsole, SigtermDuringTheStartDelayEndsWithZero) {
    TempDir dir;
    StandinProcess standin(dir.path(), {{"VKR_STANDIN_STARTUP_MS", "60000"}});
    ASSERT_TRUE(standin.WaitForOutput("Prepared built-in commands"));
    standin.Signal(SIGTERM);
    EXPECT_EQ(standin.WaitForExit(), 0);
    EXPECT_EQ(standin.Output().find("Starting Mirai HTTP Server"), std::string::npos);
}

// Two blank lines, one of them only spaces and '\r', must produce no unknown-command warning.
TEST(StandinConsole, UnknownCommandsAreAnsweredAndBlankLinesIgnored) {
    TempDir dir;
    WriteSettings(dir.path(), FreePort(), "velkorin-key");
    StandinProcess standin(dir.path(), kFast);
    ASSERT_TRUE(standin.WaitForOutput(kStarted));
    standin.WriteLine("");
    standin.WriteLine("   \r");
    standin.WriteLine("bogus arg");
    standin.WriteLine("help");
    ASSERT_TRUE(standin.WaitForOutput("event friend <qq> <text>"));
    std::string text = standin.Output();
    EXPECT_TRUE(std::regex_search(text, LinePattern("91", "W", "main: 未知指令: bogus, 输入 help 获取帮助")));
    // find equal to rfind means the warning occurs exactly once (the regex above shows it is
    // there), so neither the blank lines nor help raise it.
    EXPECT_EQ(text.find("未知指令"), text.rfind("未知指令"));
}

TEST(StandinConsole, VersionGoesToStandardErrorLikeJava) {
    struct Case {
        StandinProcess::Env env;
        std::string version;
    };
    // The default version is 15.0.2, and VKR_STANDIN_JAVA_VERSION replaces it.
    for (const Case& c : {Case{{}, "15.0.2"}, Case{{{"VKR_STANDIN_JAVA_VERSION", "17.0.1"}}, "17.0.1"}}) {
        TempDir dir;
        StandinProcess java(dir.path(), c.env, {"-version"});
        EXPECT_EQ(java.WaitForExit(), 0);
        EXPECT_TRUE(java.Errors().starts_with("openjdk version \"" + c.version + "\"")) << java.Errors();
        EXPECT_EQ(java.Output(), "");
        // "-version" must exit without doing the console setup, so no config folder is created.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "config"));
    }
}

}  // namespace
}  // namespace vkr::test
