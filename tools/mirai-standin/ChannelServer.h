#pragma once
// The websocket side of the plug-in: /message, /event and /all carry the
// session's events one JSON object per text frame; /command checks the key
// and then stays silent. Every refusal is one state frame and a close.
#include <httplib.h>

#include <string>

#include "tools/mirai-standin/BotWorld.h"

namespace vkr::standin {

class ConsoleOutput;
class RequestRecorder;

class ChannelServer {
public:
    ChannelServer(BotWorld& world, ConsoleOutput& console, std::string authKey, RequestRecorder* recorder);

    // Route handlers: a request without the upgrade headers gets 404; an
    // upgrade is served on the calling thread until the connection ends.
    void ServeEvents(const httplib::Request& request, httplib::Response& response, ChannelKind kind);
    void ServeCommands(const httplib::Request& request, httplib::Response& response);

private:
    class Channel;

    BotWorld& world_;
    ConsoleOutput& console_;
    std::string authKey_;
    RequestRecorder* recorder_;
};

}  // namespace vkr::standin
