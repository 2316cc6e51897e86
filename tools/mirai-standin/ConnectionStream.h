#pragma once
// One accepted HTTP connection as the HTTP library reads and writes it, kept
// for the whole connection so that a websocket upgrade can take the socket
// over together with any bytes already read past the request head.
#include <httplib.h>

#include <atomic>
#include <string>
#include <vector>

namespace vkr::standin {

class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(socket_t sock, time_t readTimeoutSec, time_t writeTimeoutSec);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

    // Waits up to timeoutSec for the next request; false when the peer closed,
    // the socket was shut down or the time ran out.
    bool WaitForRequest(time_t timeoutSec) const;
    // Bytes read from the socket but not yet handed out; emptied by the call.
    std::string TakeBuffered();
    // After a takeover every further read and write fails, so the library
    // neither answers nor reuses the connection.
    void MarkTakenOver() { takenOver_ = true; }
    bool TakenOver() const { return takenOver_; }
    // Busy while a request is being read, handled or answered.
    void SetBusy(bool busy) { busy_ = busy; }
    // A stop may shut the connection down without cutting an answer short.
    bool MayShutDown() const { return !busy_ || takenOver_; }

private:
    bool WaitFor(short events, int timeoutMs) const;

    socket_t sock_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    std::vector<char> buffer_;
    size_t bufferBegin_ = 0;
    size_t bufferEnd_ = 0;
    std::atomic<bool> takenOver_{false};
    std::atomic<bool> busy_{false};
};

}  // namespace vkr::standin
