#pragma once
// One websocket connection on a socket taken over from the HTTP server. The
// protocol (handshake, framing, ping and close) is the websocket library's;
// this class only moves bytes between it and the socket.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vkr::standin {

class ConnectionStream;

class WebsocketSession {
public:
    struct Handlers {
        std::function<void()> opened;  // after the 101 answer went out
        std::function<void(const std::string& payload, bool text)> received;
    };

    // requestHead: the upgrade request's line and headers, as the HTTP
    // server read them.
    WebsocketSession(ConnectionStream& connection, std::string requestHead);
    ~WebsocketSession();
    WebsocketSession(const WebsocketSession&) = delete;
    WebsocketSession& operator=(const WebsocketSession&) = delete;

    // Answers the upgrade and serves the connection on the calling thread
    // until the peer closes it or the socket is shut down.
    void Serve(Handlers handlers);
    // Any thread. False once the connection is closing or gone.
    bool Send(const std::string& payload, bool text = true);
    void Close(uint16_t code, const std::string& reason);

private:
    struct Engine;

    bool WriteAll(const char* data, size_t size);
    void Feed(const std::string& bytes);

    ConnectionStream& connection_;
    std::string requestHead_;
    std::mutex mutex_;
    std::unique_ptr<Engine> engine_;
    // The handlers' calls the library asked for while the lock was held; they
    // run after it is released, as they reach locks whose holders call Send.
    std::vector<std::function<void()>> deliveries_;
    bool closing_ = false;  // a close the library does not know of was sent
};

}  // namespace vkr::standin
