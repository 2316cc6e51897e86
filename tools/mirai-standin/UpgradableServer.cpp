/*
 * Replaces httplib's per-connection loop. Each socket is wrapped in a ConnectionStream, registered
 * in open_ so StopAll can reach it, and published to the route through a thread-local pointer.
 * Requests are served until the keep-alive count runs out, the server stops, a request fails or
 * closes, or a route takes the connection over.
 */
#include "tools/mirai-standin/UpgradableServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "tools/mirai-standin/ConnectionStream.h"

namespace vkr::standin {

namespace {

// Each call of the loop runs wholly on one worker thread, so this pointer names the connection of
// the route running on that thread.
thread_local ConnectionStream* t_connection = nullptr;

}  // namespace

ConnectionStream* UpgradableServer::CurrentConnection() { return t_connection; }

void UpgradableServer::StopAll() {
    // Accepting stops first; then idle connections are shut down, which wakes their waits.
    stop();
    std::lock_guard lock(mutex_);
    for (const auto& [sock, connection] : open_) {
        if (connection->MayShutDown()) ::shutdown(sock, SHUT_RDWR);
    }
}

bool UpgradableServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, read_timeout_sec_, write_timeout_sec_);
    {
        std::lock_guard lock(mutex_);
        // The stream lives on this stack frame, so it must be erased from open_ before the
        // function returns.
        open_.emplace(sock, &stream);
    }
    t_connection = &stream;
    bool ok = false;
    // stop() invalidates svr_sock_, which ends the loop. left == 1 marks the last allowed request,
    // so it closes the connection.
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        if (!stream.WaitForRequest(keep_alive_timeout_sec_)) break;
        stream.SetBusy(true);
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        stream.SetBusy(false);
        // After a takeover the websocket has owned the socket until the route returned; it is
        // still shut down and closed here.
        if (!ok || closed || stream.TakenOver()) break;
    }
    t_connection = nullptr;
    {
        std::lock_guard lock(mutex_);
        open_.erase(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace vkr::standin
