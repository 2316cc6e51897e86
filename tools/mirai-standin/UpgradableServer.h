#pragma once
// The HTTP library's server, with its connections served by this class so
// that a route can take a connection over for a websocket, and so that a stop
// ends idle keep-alive connections and open channels at once.
#include <httplib.h>

#include <map>
#include <mutex>

namespace vkr::standin {

class ConnectionStream;

class UpgradableServer final : public httplib::Server {
public:
    // The connection whose request the calling thread is handling; null
    // outside a route.
    static ConnectionStream* CurrentConnection();

    // Stops accepting and shuts down every open connection but those in the
    // middle of a request, which end after their answer.
    void StopAll();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::mutex mutex_;
    std::map<socket_t, ConnectionStream*> open_;
};

}  // namespace vkr::standin
