#include "tests/common/StandinProcess.h"

#include <chrono>
#include <fstream>

namespace vkr::test {
namespace {

ChildUnderTest::Launch StandinLaunch(const std::filesystem::path& dir, const StandinProcess::Env& env,
                                     std::vector<std::string> args) {
    if (args.empty()) args = {"-cp", "./libs/*", "net.mamoe.mirai.console.terminal.MiraiConsoleTerminalLoader"};
    ChildUnderTest::Launch launch;
    launch.program = std::filesystem::path(VKR_STANDIN_BIN_DIR) / "java";
    launch.programName = "java";
    launch.arguments = std::move(args);
    launch.workingDirectory = dir;
    launch.environment = env;
    return launch;
}

}  // namespace

// Creates the folders and overwrites setting.yml. The values are written unquoted, so authKey and
// extraLines land in the file exactly as given.
void WriteSettings(const std::filesystem::path& dir, int port, const std::string& authKey,
                   const std::string& extraLines) {
    std::filesystem::path folder = dir / "config" / "net.mamoe.mirai-api-http";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "setting.yml") << "host: 127.0.0.1\nport: " << port << "\nauthKey: " << authKey << "\n"
                                          << extraLines;
}

StandinProcess::StandinProcess(const std::filesystem::path& dir, const Env& env, std::vector<std::string> args)
    : ChildUnderTest(StandinLaunch(dir, env, std::move(args)), std::chrono::seconds(10)) {}

}  // namespace vkr::test
