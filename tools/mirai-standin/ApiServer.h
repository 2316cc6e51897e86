#pragma once
// The HTTP side of the plug-in: routes, body and query checks in the plug-in's
// order, answers in its four shapes, and the websocket channels on the same
// port. Runs on its own thread with a pool.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vkr::standin {

class BotWorld;
class ChannelServer;
class ConsoleOutput;
class RequestRecorder;
class UpgradableServer;

class ApiServer {
public:
    // Runs one console command line for /command/send: its first reply
    // ("" when it has none), or nullopt when it is unknown or fails.
    using CommandRunner = std::function<std::optional<std::string>(const std::string& line)>;

    // recorder may be null; verbose adds a debug line for every request.
    ApiServer(BotWorld& world, ConsoleOutput& console, std::string authKey, RequestRecorder* recorder, bool verbose,
              CommandRunner runCommand);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Binds host:port. On failure returns the Java exception text the plug-in
    // would log, e.g. "java.net.BindException: Address already in use".
    std::optional<std::string> Bind(const std::string& host, int port);
    // Serves on a thread of its own until Stop (only after a successful Bind).
    void Start();
    // Ends the server, its keep-alive connections and its open channels.
    void Stop();

private:
    void AddSessionRoutes();
    void AddMessageRoutes();
    void AddQueueRoutes();
    void AddGroupRoutes();
    void AddUploadRoutes();
    void AddRequestRoutes();
    void AddCommandRoutes();
    void AddChannelRoutes();

    BotWorld& world_;
    ConsoleOutput& console_;
    std::string authKey_;
    RequestRecorder* recorder_;
    bool verbose_;
    CommandRunner runCommand_;
    std::unique_ptr<UpgradableServer> server_;
    std::unique_ptr<ChannelServer> channels_;
    std::thread thread_;
    std::atomic<bool> loopEnded_{false};
};

}  // namespace vkr::standin
