/*
 * Runs the console from start to exit. It logs the start lines and loads the world file, returning
 * 1 if that fails. It then waits out a start delay, loads or creates the settings, and builds the
 * world, the command handler, an optional request recorder and the API server. The server is bound
 * and started only when the settings parsed and the key length is accepted. Standard input is then
 * read line by line into commands until a stop command, end of input or a signal. Signals and
 * stops ordered over HTTP both reach the main loop through one self-pipe, polled beside standard
 * input.
 */
#include "tools/mirai-standin/StandinApp.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "tools/mirai-standin/ApiServer.h"
#include "tools/mirai-standin/BotWorld.h"
#include "tools/mirai-standin/ConsoleCommands.h"
#include "tools/mirai-standin/ConsoleOutput.h"
#include "tools/mirai-standin/RequestRecorder.h"
#include "tools/mirai-standin/StandinSettings.h"
#include "tools/mirai-standin/WorldFile.h"

namespace vkr::standin {

namespace {

constexpr const char* kPlugin = "net.mamoe.mirai-api-http";
constexpr const char* kServerLogger = "Mirai HTTP API";

// Self-pipe: the signal handler only writes one byte; the main loop polls it.
int g_signalPipe[2] = {-1, -1};

// The pipe is non-blocking, so a failed write is harmless: a full pipe already holds a byte that
// will wake the poll.
void OnSignal(int) {
    char byte = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

// Lets a console command given over HTTP stop the console like a signal.
void RequestStop() { OnSignal(0); }

void InstallSignalHandlers() {
    // If the pipe cannot be made, no handlers are installed and SIGTERM and SIGINT keep their
    // default actions.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a socket the peer closed returns an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
}

// Only a whole number is accepted: "300" gives 300, while "300ms" or "" give nullopt, so callers
// fall back to their defaults.
std::optional<long long> EnvNumber(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return std::nullopt;
    long long value = 0;
    std::string_view view(text);
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
    return value;
}

std::string EnvText(const char* name, const char* fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? text : fallback;
}

// Waits up to timeoutMs (-1: for ever) for standard input or a signal.
enum class Wake { Input, Signal, Timeout };

Wake WaitForInput(bool watchInput, int timeoutMs) {
    // The signal pipe is listed first, so a signal wins when input is ready at the same time. With
    // watchInput false only the pipe is polled.
    pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (true) {
        int ready = ::poll(fds, watchInput ? 2 : 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the timeout passed; any other poll error is also reported as Timeout.
        if (ready <= 0) return Wake::Timeout;
        if (fds[0].revents != 0) return Wake::Signal;
        return Wake::Input;
    }
}

std::string StackTrace() {
    return "\tat sun.nio.ch.Net.bind0(Native Method)\n"
           "\tat sun.nio.ch.Net.bind(Net.java:459)\n"
           "\tat sun.nio.ch.ServerSocketChannelImpl.bind(ServerSocketChannelImpl.java:227)\n"
           "\tat io.ktor.network.sockets.ConnectUtilsJvmKt.bind(ConnectUtilsJvm.kt:31)";
}

// Beside the program in a build; under share/velkorin once installed.
std::filesystem::path DefaultWorldFile() {
    std::error_code error;
    // If /proc/self/exe cannot be read, the path is empty and both candidates become relative.
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    std::filesystem::path beside = folder / kDefaultWorldFile;
    std::filesystem::path installed = folder.parent_path() / "share" / "velkorin" / kDefaultWorldFile;
    // The installed copy is chosen only when the file beside the program is missing and the
    // installed one exists.
    return std::filesystem::exists(beside, error) || !std::filesystem::exists(installed, error) ? beside : installed;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

StandinApp::StandinApp(ConsoleOutput& console, std::filesystem::path workDir,
                       std::optional<std::filesystem::path> worldFile)
    : console_(console), workDir_(std::move(workDir)), worldFile_(std::move(worldFile)) {}

int StandinApp::Run() {
    InstallSignalHandlers();
    console_.Log(LogLevel::Info, "main", "Starting mirai-console...");
    console_.Log(LogLevel::Info, "main", "Backend: version 2.5.0, built on 2021-03-25 14:36:00.");
    console_.Log(LogLevel::Info, "main", "Frontend Terminal: version 2.5.0, provided by Mamoe Technologies");
    console_.Log(LogLevel::Info, "stand-in",
                 "This is the Velkorin Mirai stand-in: it never logs in to QQ; the bot, its contacts and "
                 "messages are simulated in memory.");
    // Order of choice: the constructor argument, then VKR_STANDIN_WORLD, then the default. An
    // empty variable counts as unset.
    std::filesystem::path worldFile = worldFile_.value_or(EnvText("VKR_STANDIN_WORLD", ""));
    if (worldFile.empty()) worldFile = DefaultWorldFile();
    // operator/ with an absolute right side yields that side, so an absolute world path ignores
    // workDir and a relative one is resolved inside it.
    WorldLoad worldLoad = LoadWorld(std::filesystem::absolute(workDir_ / worldFile), Now());
    if (!worldLoad.world) {
        console_.Log(LogLevel::Error, "stand-in", "Cannot use the world file " + worldLoad.error);
        return 1;
    }
    console_.Log(LogLevel::Info, "stand-in",
                 "World: " + worldFile.string() + " (" + std::to_string(worldLoad.world->friends.size()) +
                     " friends, " + std::to_string(worldLoad.world->groups.size()) + " groups)");
    console_.Log(LogLevel::Info, "plugin", std::string("Successfully loaded plugin ") + kPlugin);
    console_.Log(LogLevel::Info, "main",
                 "Prepared built-in commands: autoLogin, help, login, permission, status, stop");

    int startupMs = static_cast<int>(EnvNumber("VKR_STANDIN_STARTUP_MS").value_or(300));
    // During this delay (300 ms unless set) only the signal pipe is watched, so a signal ends the
    // run with 0 before any settings file is written.
    if (startupMs > 0 && WaitForInput(false, startupMs) == Wake::Signal) return 0;

    SettingsLoad load = LoadOrCreateSettings(workDir_);
    std::filesystem::path dataDir = workDir_ / "data" / kPlugin;
    std::error_code ignored;
    std::filesystem::create_directories(dataDir / "images", ignored);
    std::filesystem::create_directories(dataDir / "voices", ignored);
    // When parsing failed, defaults still feed the world and the server, but the branch below
    // never starts the server.
    StandinSettings settings = load.settings.value_or(StandinSettings{});

    std::optional<long long> fixedBot = EnvNumber("VKR_STANDIN_BOT_QQ");
    BotWorld world(console_, dataDir, std::move(*worldLoad.world),
                   SessionDefaults{settings.cacheSize, settings.enableWebsocket},
                   fixedBot ? std::optional<int64_t>(*fixedBot) : std::nullopt);
    ConsoleCommands commands(world, console_);
    std::unique_ptr<RequestRecorder> recorder;
    // The recorder exists only when VKR_STANDIN_RECORD is set. If it cannot open the file, a
    // warning is logged and the run continues.
    if (const char* recordFile = std::getenv("VKR_STANDIN_RECORD")) {
        recorder = std::make_unique<RequestRecorder>(recordFile);
        if (!recorder->IsOpen()) {
            console_.Log(LogLevel::Warning, "stand-in", std::string("Cannot open the record file ") + recordFile);
        }
    }
    // Verbose mode needs the exact text "1". The lambda runs console commands sent over HTTP. A
    // stopping command wakes the main loop through the pipe. A failed command yields nullopt, and
    // otherwise the first reply is returned.
    ApiServer server(world, console_, settings.authKey, recorder.get(), EnvText("VKR_STANDIN_VERBOSE", "") == "1",
                     [&commands](const std::string& line) -> std::optional<std::string> {
                         CommandResult result = commands.Execute(line);
                         if (!result.keepRunning) RequestStop();
                         if (!result.ok) return std::nullopt;
                         return result.firstReply;
                     });

    // commands is declared before server, so the server, whose callback holds commands by
    // reference, is destroyed first.
    if (!load.settings) {
        console_.LogException(kPlugin, "net.mamoe.yamlkt.YamlDecodingException: " + load.error,
                              "\tat net.mamoe.mirai.console.data.MultiFilePluginDataStorageImpl.load");
    } else {
        // rfind with position 0 is a prefix test: a generated "INITKEY..." key triggers the
        // warning.
        if (settings.authKey.rfind("INITKEY", 0) == 0) {
            console_.Log(LogLevel::Warning, kPlugin, "USING INITIAL KEY, please edit the key");
        }
        console_.Log(LogLevel::Info, kPlugin,
                     "Starting Mirai HTTP Server in " + settings.host + ":" + std::to_string(settings.port));
        // Bounds are inclusive; a generated key of 7 + 8 = 15 characters passes.
        if (settings.authKey.size() < 8 || settings.authKey.size() > 128) {
            console_.LogException(kPlugin,
                                  "java.lang.IllegalArgumentException: Expected authKey length is between 8 to 128",
                                  "\tat net.mamoe.mirai.api.http.MiraiHttpAPIServer.start(MiraiHttpAPIServer.kt:50)");
        } else {
            console_.Log(LogLevel::Info, kServerLogger, "Http api server is running with authKey: " + settings.authKey);
            // The real server logs its bind failure after the key line and
            // the console carries on without HTTP.
            if (std::optional<std::string> failure = server.Bind(settings.host, settings.port)) {
                console_.LogException(kServerLogger, *failure, StackTrace());
            } else {
                server.Start();
            }
        }
        console_.Log(LogLevel::Info, kPlugin,
                     std::string("心跳模块启用状态: ") + (settings.heartbeatEnabled ? "true" : "false"));
        console_.Log(LogLevel::Info, kPlugin,
                     std::string("上报模块启用状态: ") + (settings.reportEnabled ? "true" : "false"));
    }
    console_.Log(LogLevel::Info, "main", "1 plugin(s) enabled.");
    console_.Log(LogLevel::Info, "main", "mirai-console started successfully.");

    // pending carries a partial line from one read to the next.
    std::string pending;
    bool running = true;
    while (running) {
        // A signal leaves at once without running the unfinished line.
        if (WaitForInput(true, -1) == Wake::Signal) break;
        char buffer[4096];
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // End of input: a last line without its line break still counts.
            if (!pending.empty()) commands.Execute(pending);
            break;
        }
        pending.append(buffer, static_cast<size_t>(got));
        size_t end;
        // Once a command asks to stop, the remaining buffered lines are not run.
        while (running && (end = pending.find('\n')) != std::string::npos) {
            running = commands.Execute(pending.substr(0, end)).keepRunning;
            pending.erase(0, end + 1);
        }
    }
    console_.Log(LogLevel::Info, "main", "Stopping mirai-console");
    server.Stop();
    return 0;
}

void PrintJavaVersion() {
    // VKR_STANDIN_JAVA_VERSION fills all three version fields.
    std::string version = EnvText("VKR_STANDIN_JAVA_VERSION", "15.0.2");
    std::fprintf(stderr,
                 "openjdk version \"%s\" 2021-01-19\n"
                 "OpenJDK Runtime Environment (build %s+7-27)\n"
                 "OpenJDK 64-Bit Server VM (build %s+7-27, mixed mode, sharing)\n",
                 version.c_str(), version.c_str(), version.c_str());
}

}  // namespace vkr::standin
