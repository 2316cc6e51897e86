/*
 * Serves the websocket routes of the plug-in on the HTTP server's own connection. A route handler
 * checks the upgrade headers, takes the current ConnectionStream, wraps it in a Channel and blocks
 * in the session until the connection ends. The Channel passes the upgrade, each frame it manages
 * to send and any close to the optional RequestRecorder. Event routes register a world listener
 * that pushes each event as a text frame and remove it once the session ends; the command route
 * only compares the auth key and logs what clients send.
 */
#include "tools/mirai-standin/ChannelServer.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "tools/mirai-standin/ApiError.h"
#include "tools/mirai-standin/ConsoleOutput.h"
#include "tools/mirai-standin/RequestRecorder.h"
#include "tools/mirai-standin/UpgradableServer.h"
#include "tools/mirai-standin/WebsocketSession.h"

namespace vkr::standin {

namespace {

constexpr const char* kPluginIdentity = "net.mamoe.mirai-api-http";
constexpr uint16_t kNormalClosure = 1000;

// Case-insensitive substring match: the value is lowercased, so the token must be given in
// lowercase, and "keep-alive, Upgrade" contains "upgrade". An absent header yields an empty value
// and false.
bool HeaderHasToken(const httplib::Request& request, const char* name, const std::string& token) {
    std::string value = request.get_header_value(name);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value.find(token) != std::string::npos;
}

bool IsUpgrade(const httplib::Request& request) {
    return HeaderHasToken(request, "Upgrade", "websocket") && HeaderHasToken(request, "Connection", "upgrade");
}

// The library adds the peer's and our own address as headers; they were
// never sent.
bool IsAddedHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Rebuilds the request head handed to the session, always as HTTP/1.1 and with the full target,
// query included, leaving out the headers the library added itself.
std::string RequestHead(const httplib::Request& request) {
    std::string head = request.method + " " + request.target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!IsAddedHeader(name)) head += name + ": " + value + "\r\n";
    }
    return head + "\r\n";
}

}  // namespace

// One accepted upgrade: its session, the refusals and the record.
class ChannelServer::Channel {
public:
    Channel(const httplib::Request& request, ConnectionStream& connection, RequestRecorder* recorder)
        : path_(request.path), session_(connection, RequestHead(request)), recorder_(recorder) {
        // Recorded in the constructor, so in the record the upgrade precedes every frame of this
        // channel.
        if (recorder_) recorder_->RecordUpgrade(request);
    }

    bool Send(const std::string& payload, bool text = true) {
        // A frame that failed to go out is not recorded.
        if (!session_.Send(payload, text)) return false;
        if (recorder_) recorder_->RecordFrame(path_, payload, text);
        return true;
    }

    // One state frame, then the close with the state's code or 1000.
    void Refuse(int code, uint16_t closeCode) {
        // 400 uses its own fixed message rather than StateMessage; the same text goes into the
        // state frame and becomes the close reason.
        std::string message = code == 400 ? "参数格式错误" : StateMessage(code);
        Send(StateBody(code, message));
        session_.Close(closeCode, message);
        if (recorder_) recorder_->RecordClose(path_, closeCode, message);
    }

    void Serve(WebsocketSession::Handlers handlers) { session_.Serve(std::move(handlers)); }

private:
    std::string path_;
    WebsocketSession session_;
    RequestRecorder* recorder_;
};

ChannelServer::ChannelServer(BotWorld& world, ConsoleOutput& console, std::string authKey, RequestRecorder* recorder)
    : world_(world), console_(console), authKey_(std::move(authKey)), recorder_(recorder) {}

void ChannelServer::ServeEvents(const httplib::Request& request, httplib::Response& response, ChannelKind kind) {
    ConnectionStream* connection = UpgradableServer::CurrentConnection();
    // Without a current connection there is no socket to take over, so the request is answered
    // like an unknown route.
    if (!IsUpgrade(request) || connection == nullptr) {
        response.status = 404;
        return;
    }
    response.status = 101;  // taken over: the HTTP server answers nothing more
    Channel channel(request, *connection, recorder_);
    // Stays -1 unless the key was accepted, which tells the code after Serve whether a listener
    // must be removed.
    int listener = -1;
    WebsocketSession::Handlers handlers;
    // The upgrade is always accepted; the key is checked on the open channel.
    handlers.opened = [&] {
        if (!request.has_param("sessionKey")) return channel.Refuse(400, kNormalClosure);
        int refusal = world_.ChannelRefusal(request.get_param_value("sessionKey"));
        // A refusal of 3 closes with 1000; any other non-zero refusal is also used as the close
        // code, and 0 lets the channel open.
        if (refusal == 3) return channel.Refuse(3, kNormalClosure);
        if (refusal != 0) return channel.Refuse(refusal, static_cast<uint16_t>(refusal));
        // The listener refers to the stack Channel, so it must be removed before this function
        // returns; Serve blocks until the connection ends, which keeps channel alive meanwhile.
        listener = world_.OpenChannel(kind, [&channel](const std::string& event) { channel.Send(event); });
        console_.Log(LogLevel::Info, "stand-in", "Websocket channel " + request.path + " opened");
    };
    // Frames from the client are echoed back with their text or binary kind, and the echo is
    // recorded like any other frame.
    handlers.received = [&](const std::string& payload, bool text) { channel.Send(payload, text); };
    channel.Serve(std::move(handlers));
    if (listener >= 0) {
        world_.CloseChannel(listener);
        console_.Log(LogLevel::Info, "stand-in", "Websocket channel " + request.path + " closed");
    }
}

void ChannelServer::ServeCommands(const httplib::Request& request, httplib::Response& response) {
    ConnectionStream* connection = UpgradableServer::CurrentConnection();
    if (!IsUpgrade(request) || connection == nullptr) {
        response.status = 404;
        return;
    }
    response.status = 101;
    Channel channel(request, *connection, recorder_);
    WebsocketSession::Handlers handlers;
    handlers.opened = [&] {
        if (!request.has_param("authKey")) return channel.Refuse(400, kNormalClosure);
        // A wrong key refuses the channel; a matching one leaves it open with nothing sent.
        if (request.get_param_value("authKey") != authKey_) channel.Refuse(1, kNormalClosure);
    };
    // Nothing feeds this channel in 1.x; what a client sends is only logged.
    handlers.received = [this](const std::string& payload, bool text) {
        console_.Log(LogLevel::Info, kPluginIdentity,
                     std::string("command websocket send Frame ") + (text ? "TEXT" : "BINARY") +
                         " (fin=true, buffer len = " + std::to_string(payload.size()) + ")");
    };
    channel.Serve(std::move(handlers));
}

}  // namespace vkr::standin
