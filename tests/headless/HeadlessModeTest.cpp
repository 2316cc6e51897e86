// Headless mode driven through pipes, as a server's user drives it: the real
// "velkorin --headless" with the Mirai stand-in found as "java" on its PATH,
// in a temporary run directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "tests/common/FreePort.h"
#include "tests/common/TempDir.h"
#include "tests/common/UpdateServers.h"
#include "tests/headless/VelkorinProcess.h"

namespace vkr {
namespace {

using test::VelkorinProcess;

constexpr const char* kMiraiStarted = "mirai-console started successfully.";
constexpr const char* kListening = "[VKR]VKR started.Listening to the more command...";

// True when the log ends with the close steps' three NOTICE lines, in order.
bool EndsWithCloseLines(const std::string& log) {
    const char* const closeLines[] = {"#NOTICE#Mirai Core has been closed\r\n", "#NOTICE#VKR-Core has been closed\r\n",
                                      "#NOTICE#pipe has been closed.\r\n"};
    size_t at = 0;
    for (const char* line : closeLines) {
        at = log.find(line, at);
        if (at == std::string::npos) return false;
        at += std::string_view(line).size();
    }
    return at == log.size();
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// An installed run directory whose Mirai listens on a port of its own.
class HeadlessMode : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"Log", "MConfig", "libs", "plugins", "Core"}) {
            std::filesystem::create_directories(run_.path() / folder);
        }
        std::ofstream(run_.path() / "Install.lock");
        const auto config = run_.path() / "config" / "net.mamoe.mirai-api-http";
        std::filesystem::create_directories(config);
        std::ofstream(config / "setting.yml") << "host: 0.0.0.0\nport: " << port_ << "\nauthKey: HEADLESS-KEY-42\n";
    }

    VelkorinProcess::Options Options(bool outputIsTerminal = false) const {
        VelkorinProcess::Options options;
        options.arguments = {"--headless", "--run-dir", run_.path().string()};
        options.environment = {{"PATH", std::string(VKR_STANDIN_BIN) + ":" + std::getenv("PATH")}};
        options.outputIsTerminal = outputIsTerminal;
        return options;
    }

    // The day's log (one folder per day; a run never spans two here).
    std::string Log() const {
        for (const auto& day : std::filesystem::directory_iterator(run_.path() / "Log")) {
            return ReadFile(day.path() / "log.txt");
        }
        return {};
    }

    // Starts Mirai in the process and waits until the launch has ended.
    static void StartMirai(VelkorinProcess& velkorin) {
        velkorin.WriteLine("vkr start");
        ASSERT_TRUE(velkorin.WaitForOutput(kMiraiStarted)) << velkorin.Output() << velkorin.Errors();
        ASSERT_TRUE(velkorin.WaitForOutput(kListening)) << velkorin.Output();
    }

    void ExpectClosedCleanly(VelkorinProcess& velkorin) {
        EXPECT_EQ(velkorin.WaitForExit(), 0) << velkorin.Output() << velkorin.Errors();
        EXPECT_TRUE(EndsWithCloseLines(Log())) << Log();
        EXPECT_TRUE(test::ProcessesWorkingIn(run_.path()).empty()) << "Mirai is still running";
    }

    test::TempDir run_;
    int port_ = test::FreePort();
};

TEST_F(HeadlessMode, NewcomerRoadSetAccountStartEnableAndQuit) {
    VelkorinProcess velkorin(Options());
    ASSERT_TRUE(velkorin.started());
    velkorin.WriteLine("vkr setQQ 10001");
    StartMirai(velkorin);
    velkorin.WriteLine("vkr account on");
    EXPECT_TRUE(velkorin.WaitForOutput("[VKR]初始化成功！")) << velkorin.Output();
    EXPECT_NE(velkorin.Output().find("[VKR]内置管理QQ:10001"), std::string::npos);
    velkorin.WriteLine("vkr quit");
    ExpectClosedCleanly(velkorin);

    EXPECT_NE(ReadFile(run_.path() / "MConfig" / "QQ.vkr").find("Account=10001"), std::string::npos);
    EXPECT_NE(velkorin.Errors().find("velkorin: run directory " + run_.path().string() + "\n"), std::string::npos)
        << velkorin.Errors();
    // Program messages stand on lines of their own, in UTF-8.
    EXPECT_NE(velkorin.Output().find("\n[VKR]VKR Start...\n"), std::string::npos) << velkorin.Output();
    EXPECT_EQ(velkorin.Output().find('\r'), std::string::npos);
}

// A line that is not a "vkr" command reaches Mirai's standard input, and
// what Mirai answers reaches standard output.
TEST_F(HeadlessMode, OtherLinesGoToMirai) {
    VelkorinProcess velkorin(Options());
    StartMirai(velkorin);
    velkorin.WriteLine("status");
    EXPECT_TRUE(velkorin.WaitForOutput("I/stand-in: Friend 10002 小明")) << velkorin.Output();
    EXPECT_NE(Log().find("vkr input:status"), std::string::npos);
    velkorin.WriteLine("vkr quit");
    ExpectClosedCleanly(velkorin);
}

// Lines typed while the launch runs wait for it (the command box is disabled
// meanwhile), so the port asked for right after "vkr start" is Mirai's.
TEST_F(HeadlessMode, LinesTypedDuringALaunchRunAfterIt) {
    VelkorinProcess velkorin(Options());
    velkorin.WriteLine("vkr start");
    velkorin.WriteLine("vkr getServerPort");
    velkorin.WriteLine("vkr getServerIP");
    EXPECT_TRUE(velkorin.WaitForOutput("[VKR]ServerPort is :" + std::to_string(port_) + "\n[VKR]ServerIP is :0.0.0.0"))
        << velkorin.Output();
    velkorin.CloseInput();
    ExpectClosedCleanly(velkorin);
}

TEST_F(HeadlessMode, MessageBoxesBecomeTaggedLinesAndTakeTheirAnswer) {
    VelkorinProcess::Options options = Options();
    options.environment["VKR_STANDIN_JAVA_VERSION"] = "11.0.2";
    VelkorinProcess velkorin(options);
    velkorin.WriteLine("vkr env");
    velkorin.WriteLine("vkr getServerIP");  // handled: the box did not wait for anyone
    EXPECT_TRUE(velkorin.WaitForOutput("[VKR]ServerIP is :")) << velkorin.Output();
    velkorin.CloseInput();
    EXPECT_EQ(velkorin.WaitForExit(), 0);
    const std::string& output = velkorin.Output();
    EXPECT_NE(output.find("[VKR]欢迎使用Velkorin\n[VKR]本软件由Orrindel个人开发及维护\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[VKR]运行本软件请更新JDK为15.0.2版本\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[VKR]已复制：https://"), std::string::npos) << output;
}

TEST_F(HeadlessMode, FreshRunDirectoryIsInstalledAndWarnsInWarnLines) {
    test::TempDir fresh;
    VelkorinProcess::Options options = Options();
    options.arguments = {"--headless", "--run-dir", (fresh.path() / "new").string()};
    const test::Finished finished = test::RunToEnd(options);
    EXPECT_EQ(finished.exitCode, 0) << finished.errors;
    EXPECT_TRUE(std::filesystem::exists(fresh.path() / "new" / "Install.lock"));
    EXPECT_TRUE(std::filesystem::is_directory(fresh.path() / "new" / "MConfig"));
    // No "Core" folder: the installation's warning box.
    EXPECT_NE(finished.output.find("[WARN]软件未能成功的安装或者全部安装所有的数据文件\n"), std::string::npos)
        << finished.output;
}

// A reader of standard output that goes away (a pager quit early) must not
// end the program before its close steps.
TEST_F(HeadlessMode, ClosedOutputDoesNotSkipTheCloseSteps) {
    VelkorinProcess velkorin(Options());
    velkorin.CloseOutput();
    velkorin.WriteLine("vkr setQQ 10001");
    velkorin.WriteLine("vkr help");
    velkorin.WriteLine("vkr quit");
    EXPECT_EQ(velkorin.WaitForExit(), 0) << velkorin.Errors();
    EXPECT_NE(ReadFile(run_.path() / "MConfig" / "QQ.vkr").find("Account=10001"), std::string::npos);
    EXPECT_TRUE(EndsWithCloseLines(Log())) << Log();
}

// Standard input's lines as the command box gets them: a line break of
// either system ends a line, the last line needs none, and UTF-8 arrives as
// the program's own CP936.
struct InputCase {
    const char* name;
    const char* bytes;
    const char* account;  // UTF-8, as "vkr setQQ " stores it
};

class HeadlessInput : public HeadlessMode, public ::testing::WithParamInterface<InputCase> {};

TEST_P(HeadlessInput, LinesBecomeCommands) {
    VelkorinProcess velkorin(Options());
    velkorin.WriteBytes(GetParam().bytes);
    velkorin.CloseInput();
    EXPECT_EQ(velkorin.WaitForExit(), 0);
    const std::string stored = ReadFile(run_.path() / "MConfig" / "QQ.vkr");
    EXPECT_NE(stored.find("Account=" + Utf8ToCp936(GetParam().account) + "\r\n"), std::string::npos) << stored;
    EXPECT_TRUE(EndsWithCloseLines(Log())) << Log();
}

INSTANTIATE_TEST_SUITE_P(Lines, HeadlessInput,
                         ::testing::Values(InputCase{"LineFeed", "vkr setQQ 10001\n", "10001"},
                                           InputCase{"CarriageReturnLineFeed", "vkr help\r\nvkr setQQ 10002\r\n",
                                                     "10002"},
                                           InputCase{"LastLineWithoutBreak", "vkr help\nvkr setQQ 10003", "10003"},
                                           InputCase{"Utf8Text", "vkr setQQ 小明\n", "小明"}),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The menu's update commands, against the local update servers named on the
// command line: the list is refreshed, then the download run reports as lines.
TEST_F(HeadlessMode, UpdateSourceAndUpdateReportAsLines) {
    test::TempDir serverRoot;
    test::UpdateServers servers(serverRoot.path());
    ASSERT_TRUE(servers.ready());
    const std::string link = "https://www.lanzoux.com/iHeadless";
    servers.WriteFile("files/mirai-core.jar", std::string(300000, 'm'));
    servers.WriteFile("source.txt", "[Task]\r\n Number=1\r\n[1]\r\nDurl=" + link + "\r\nDFiles=mirai-core.jar\r\n");
    servers.WriteFile(
        "resolve.json",
        "{\"" + link + "\": {\"code\": 200, \"dow\": \"{files}/files/mirai-core.jar\", \"msg\": \"ok\"}}");

    VelkorinProcess::Options options = Options();
    options.arguments.insert(options.arguments.end(),
                             {"--update-host", servers.UpdateHost(), "--resolver-host", servers.UpdateHost()});
    options.environment["VKR_CA_BUNDLE"] = servers.caBundle();
    VelkorinProcess velkorin(options);
    velkorin.WriteLine("vkr update-source");
    EXPECT_TRUE(velkorin.WaitForOutput("[VKR]更新源成功")) << velkorin.Output();
    velkorin.WriteLine("vkr update");
    EXPECT_TRUE(velkorin.WaitForOutput("[VKR]自动更新完成！\n")) << velkorin.Output();
    velkorin.CloseInput();
    EXPECT_EQ(velkorin.WaitForExit(), 0);

    const std::string& output = velkorin.Output();
    const size_t queue = output.find("[VKR]下载 1/1\n[VKR]mirai-core.jar\n[VKR]00.00%\n");
    ASSERT_NE(queue, std::string::npos) << output;
    const size_t done = output.find("[VKR]100.00%\n", queue);
    EXPECT_NE(done, std::string::npos) << output;
    EXPECT_NE(output.find("[VKR]已完成\n", done), std::string::npos) << output;
    EXPECT_EQ(ReadFile(run_.path() / "libs" / "mirai-core.jar"), std::string(300000, 'm'));
}

// Every way of ending runs the close steps: the three NOTICE lines, Mirai
// stopped, exit code 0.
struct CloseCase {
    const char* name;
    void (*close)(VelkorinProcess&);
};

class HeadlessClose : public HeadlessMode, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(HeadlessClose, RunsTheCloseSteps) {
    VelkorinProcess velkorin(Options());
    StartMirai(velkorin);
    GetParam().close(velkorin);
    ExpectClosedCleanly(velkorin);
}

INSTANTIATE_TEST_SUITE_P(Ways, HeadlessClose,
                         ::testing::Values(CloseCase{"EndOfInput", [](VelkorinProcess& v) { v.CloseInput(); }},
                                           CloseCase{"SigInt", [](VelkorinProcess& v) { v.Signal(SIGINT); }},
                                           CloseCase{"SigTerm", [](VelkorinProcess& v) { v.Signal(SIGTERM); }},
                                           CloseCase{"VkrQuit", [](VelkorinProcess& v) { v.WriteLine("vkr quit"); }}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// Mirai's colours on standard output, per "颜色渲染" and what the output is.
struct ColourCase {
    const char* name;
    const char* colourMode;  // the settings file's value; nullptr: no settings file
    bool outputIsTerminal;
    bool coloursShown;
};

class HeadlessColours : public HeadlessMode, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(HeadlessColours, FollowTheSettingAndTheOutput) {
    const ColourCase& row = GetParam();
    if (row.colourMode != nullptr) {
        std::ofstream(run_.path() / "MConfig" / "setting.vkr")
            << "[Settings]\r\nColourMode=" << row.colourMode << "\r\n";
    }
    VelkorinProcess velkorin(Options(row.outputIsTerminal));
    StartMirai(velkorin);
    velkorin.WriteLine("vkr quit");
    ExpectClosedCleanly(velkorin);
    const std::string& output = velkorin.Output();
    EXPECT_EQ(output.find("\x1b[92m") != std::string::npos, row.coloursShown) << output;
    if (!row.coloursShown) {
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
        // Nothing but the sequences is gone.
        EXPECT_NE(output.find(" I/main: mirai-console started successfully."), std::string::npos) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HeadlessColours,
                         ::testing::Values(ColourCase{"DefaultToAPipeStripped", nullptr, false, false},
                                           ColourCase{"DefaultToATerminalKept", nullptr, true, true},
                                           ColourCase{"MonoToATerminalStripped", "Mono", true, false},
                                           ColourCase{"RawToAPipeKept", "Raw", false, true}),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// The launch routine of the desktop program runs here too: the task commands
// reach Mirai once it has started, and the account self-check enables account
// management at the end of the launch.
TEST_F(HeadlessMode, TasksAndAccountSelfCheckFollowTheFiles) {
    std::ofstream(run_.path() / "MConfig" / "task.vkr") << "status\r\n";
    std::ofstream(run_.path() / "MConfig" / "setting.vkr") << "[Settings]\r\nAccountSelfCheck=1\r\n";
    std::ofstream(run_.path() / "MConfig" / "QQ.vkr") << "[QQ]\r\nAccount=10001\r\n";
    VelkorinProcess velkorin(Options());
    StartMirai(velkorin);
    EXPECT_TRUE(velkorin.WaitForOutput("[VKR]Task: status")) << velkorin.Output();
    EXPECT_TRUE(velkorin.WaitForOutput("I/stand-in: Friend 10002 小明")) << velkorin.Output();
    EXPECT_TRUE(velkorin.WaitForOutput("[VKR]VKR account management enabled for 10001")) << velkorin.Output();
    velkorin.WriteLine("vkr quit");
    ExpectClosedCleanly(velkorin);
}

}  // namespace
}  // namespace vkr
