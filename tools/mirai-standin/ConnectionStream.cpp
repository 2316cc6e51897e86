/*
 * Implements the library's Stream over a raw socket with its own 16 KiB read buffer, so that bytes
 * read beyond a request head stay available to TakeBuffered when a websocket takes the socket
 * over. Reads refill the buffer only once it is drained. Every wait is a poll that retries on
 * EINTR, and once MarkTakenOver is set, reads, readability and writability all fail.
 */
#include "tools/mirai-standin/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vkr::standin {

namespace {

constexpr size_t kBufferSize = 16 * 1024;

// Formats an IPv4 or IPv6 address; for any other family ip becomes empty and port is left as it
// was.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

}  // namespace

// Timeouts come in seconds and are kept in milliseconds for poll, e.g. 5 s becomes 5000.
ConnectionStream::ConnectionStream(socket_t sock, time_t readTimeoutSec, time_t writeTimeoutSec)
    : sock_(sock),
      readTimeoutMs_(static_cast<int>(readTimeoutSec * 1000)),
      writeTimeoutMs_(static_cast<int>(writeTimeoutSec * 1000)),
      buffer_(kBufferSize) {}

bool ConnectionStream::WaitFor(short events, int timeoutMs) const {
    pollfd fd{sock_, events, 0};
    while (true) {
        int ready = ::poll(&fd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // A timeout (0) and any error other than EINTR both give false.
        return ready > 0;
    }
}

bool ConnectionStream::is_readable() const {
    // Buffered bytes count as readable without touching the socket.
    return !takenOver_ && (bufferBegin_ < bufferEnd_ || WaitFor(POLLIN, readTimeoutMs_));
}

bool ConnectionStream::is_writable() const { return !takenOver_ && WaitFor(POLLOUT, writeTimeoutMs_); }

bool ConnectionStream::WaitForRequest(time_t timeoutSec) const {
    if (bufferBegin_ < bufferEnd_) return true;
    pollfd fd{sock_, POLLIN, 0};
    while (true) {
        int ready = ::poll(&fd, 1, static_cast<int>(timeoutSec * 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // A shut-down or closed socket is readable too; only data counts.
        char probe;
        return ::recv(sock_, &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (takenOver_) return -1;
    // The buffer is only refilled when empty, so one recv may serve several reads of any size.
    if (bufferBegin_ == bufferEnd_) {
        if (!WaitFor(POLLIN, readTimeoutMs_)) return -1;
        ssize_t got;
        do {
            got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
        } while (got < 0 && errno == EINTR);
        // 0 means the peer closed and a negative value an error; both pass through and leave the
        // buffer empty.
        if (got <= 0) return got;
        bufferBegin_ = 0;
        bufferEnd_ = static_cast<size_t>(got);
    }
    // Hands out at most what is buffered, e.g. a 100-byte read with 30 bytes buffered returns 30.
    size_t count = std::min(size, bufferEnd_ - bufferBegin_);
    std::memcpy(ptr, buffer_.data() + bufferBegin_, count);
    bufferBegin_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

std::string ConnectionStream::TakeBuffered() {
    std::string rest(buffer_.data() + bufferBegin_, bufferEnd_ - bufferBegin_);
    // Resetting both indexes leaves the buffer as if nothing had been read.
    bufferBegin_ = bufferEnd_ = 0;
    return rest;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When getpeername fails the outputs keep whatever the caller put in them.
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, ip, port);
}

}  // namespace vkr::standin
