#pragma once
// A real websocket client for tests, built on the websocket library's own
// client over TCP: connects, collects what the server sends, and reports how
// the connection ended.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vkr::test {

class WebsocketClient {
public:
    // Connects to ws://127.0.0.1:<port><target> on a thread of its own.
    WebsocketClient(int port, const std::string& target);
    ~WebsocketClient();
    WebsocketClient(const WebsocketClient&) = delete;
    WebsocketClient& operator=(const WebsocketClient&) = delete;

    // True once the upgrade was answered with 101; false when it failed.
    bool WaitOpen(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The HTTP status the upgrade was answered with (0 before any answer).
    int HandshakeStatus();
    // The next text or binary frame's payload; nullopt when none came in time
    // or the connection ended.
    std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Send(const std::string& payload, bool binary = false);
    void Ping();
    // True once a pong came back.
    bool WaitPong(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Starts a normal close (1000).
    void Close();
    // The close code the server sent, once the connection has ended; nullopt
    // when it did not end in time. Codes outside the valid range are reported
    // as sent.
    std::optional<int> WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The reason of a close with a valid code.
    std::string CloseReason();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vkr::test
