/*
 * Runs a loopback HTTP server on real sockets. The constructor binds a listener to a free port and
 * starts an accept thread, which hands each connection to a worker thread running Serve. Serve
 * cuts the byte stream into requests at the blank line and the Content-Length, records each one
 * under mutex_, then sends whatever the responder returns. The destructor sets stopping_ and shuts
 * down every socket so that blocked accept and recv calls return, joins all threads, then closes
 * the descriptors. The free functions at the end build common responders and take raw requests
 * apart.
 */
#include "tests/common/RecordingServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "platform/StringHelpers.h"
#include "tests/common/FreePort.h"

namespace vkr::test {
namespace {

// Marks the end of a request head; Serve also uses it to find where one request stops in the byte
// stream.
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";

// The reply is built once and has no "Connection: close", so Serve keeps the connection open after
// it. The counter is shared by every copy of the lambda and by every worker thread, hence atomic
// and shared. It only advances while silent: with answeredBeforeSilence 2, requests 1 and 2 count
// 1 and 2 and get the reply, and request 3 counts 3 > 2 and gets std::nullopt.
RecordingServer::Responder FixedAnswer(const ServerAnswer& answer) {
    const std::string reply =
        "HTTP/1.1 " + std::to_string(answer.status) +
        " X\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " + std::to_string(answer.body.size()) +
        "\r\n\r\n" + answer.body;
    auto served = std::make_shared<std::atomic<size_t>>(0);
    return [reply, served, answer](const std::string&) -> std::optional<std::string> {
        if (answer.silent && ++*served > answer.answeredBeforeSilence) return std::nullopt;
        return reply;
    };
}

// Returns false when the peer has closed (0) or recv fails (< 0), which ends Serve for that
// connection; otherwise appends up to 4096 bytes.
bool ReadMore(int connection, std::string& pending) {
    char buffer[4096];
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<size_t>(got));
    return true;
}

// Serve passes the head including its blank line, so the body found here is "" until Serve fills
// it in. The loop takes the last line when find gives npos; then start becomes size + 2 and the
// loop stops. For example, "GET / HTTP/1.1\r\nHost: a" gives requestLine "GET / HTTP/1.1" and
// headers {"Host: a"}.
RecordingServer::Recorded Parse(std::string raw) {
    RecordingServer::Recorded request;
    const size_t headEnd = raw.find(kHeadEnd);
    const std::string head = raw.substr(0, headEnd);
    request.body = raw.substr(headEnd + kHeadEnd.size());
    size_t start = 0;
    for (bool first = true; start <= head.size(); first = false) {
        size_t end = head.find(kLineEnd, start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        if (first)
            request.requestLine = std::move(line);
        else
            request.headers.push_back(std::move(line));
        start = end + kLineEnd.size();
    }
    request.raw = std::move(raw);
    return request;
}

// Matches the header name case-insensitively, and the first match wins; std::stoul skips the space
// after the colon, so "Content-Length: 12" gives 12. No header gives 0, so a request without one
// ends at its blank line.
size_t ContentLength(const RecordingServer::Recorded& request) {
    constexpr std::string_view kName = "content-length:";
    for (const auto& line : request.headers)
        if (EqualsIgnoreCase(std::string_view(line).substr(0, kName.size()), kName))
            return std::stoul(line.substr(kName.size()));
    return 0;
}

// send may write only part of the bytes, so it is repeated until all are sent. MSG_NOSIGNAL turns
// a write to a closed peer into an error return instead of a SIGPIPE that would end the test
// process.
bool SendAll(int connection, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

RecordingServer::RecordingServer(ServerAnswer answer) : RecordingServer(FixedAnswer(answer)) {}

// The socket listens before the accept thread starts, so a client can connect as soon as the
// constructor returns, and port() is already set.
RecordingServer::RecordingServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    port_ = BindToFreePort(listener_);
    listen(listener_, 16);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// stopping_ is set and the sockets are shut down under the same mutex that AcceptLoop holds while
// registering a connection. A connection is therefore either shut down here or sees stopping_
// there. Shutting down the listener makes the blocked accept return with an error.
RecordingServer::~RecordingServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        for (int connection : connections_) shutdown(connection, SHUT_RDWR);
    }
    acceptor_.join();
    // The acceptor is joined first, so workers_ no longer grows while it is iterated here.
    for (auto& worker : workers_) worker.join();
    // Descriptors are closed only after every thread has been joined, so no thread can still be
    // reading a closed descriptor number.
    for (int connection : connections_) close(connection);
    close(listener_);
}

std::string RecordingServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + (path.starts_with("/") ? "" : "/") + path;
}

std::vector<RecordingServer::Recorded> RecordingServer::Requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so tests can read while workers append.
    return requests_;
}

std::string RecordingServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back().raw;
}

// connections_ is only ever appended to, so this counts every connection accepted so far,
// including ones already shut down.
size_t RecordingServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

std::string RecordingServer::Answer(const std::string& statusLine, const std::string& headerLines,
                                    const std::string& body) {
    // headerLines are joined directly before Content-Length, so each must end in "\r\n". The
    // "Connection: close" line makes Serve shut the connection after sending.
    return "HTTP/1.1 " + statusLine + "\r\n" + headerLines + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void RecordingServer::AcceptLoop() {
    for (;;) {
        const int connection = accept(listener_, nullptr, nullptr);
        // accept fails once the destructor has shut down the listener, which ends this thread.
        if (connection < 0) return;
        std::lock_guard lock(mutex_);
        // A connection is registered even while stopping, so that the destructor closes it.
        connections_.push_back(connection);
        if (stopping_) {
            shutdown(connection, SHUT_RDWR);
            return;
        }
        workers_.emplace_back([this, connection] { Serve(connection); });
    }
}

// pending keeps any bytes read past the current request, such as a pipelined next request, for the
// next pass of the loop. For example, with "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET
// ..." the head is parsed, the body is "abc", and "GET ..." stays in pending.
void RecordingServer::Serve(int connection) {
    std::string pending;
    for (;;) {
        size_t headEnd;
        while ((headEnd = pending.find(kHeadEnd)) == std::string::npos)
            if (!ReadMore(connection, pending)) return;
        Recorded request = Parse(pending.substr(0, headEnd + kHeadEnd.size()));
        const size_t bodyLength = ContentLength(request);
        pending.erase(0, headEnd + kHeadEnd.size());
        while (pending.size() < bodyLength)
            if (!ReadMore(connection, pending)) return;
        request.body = pending.substr(0, bodyLength);
        request.raw += request.body;
        pending.erase(0, bodyLength);
        // The raw text is copied before the request moves into the list, so the responder can run
        // outside the lock. A request is recorded before it is answered, so a test that sees the
        // answer also finds the request.
        const std::string raw = request.raw;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
        const std::optional<std::string> answer = responder_(raw);
        // std::nullopt: the request stays unanswered and the connection keeps being read.
        if (!answer) continue;
        if (answer->empty() || !SendAll(connection, *answer) ||
            answer->find("\r\nConnection: close\r\n") != std::string::npos) {
            // Shutdown rather than close leaves the descriptor in connections_ for the destructor
            // to close.
            shutdown(connection, SHUT_RDWR);
            return;
        }
    }
}

RecordingServer::Responder AlwaysOk(const std::string& body, const std::string& headerLines) {
    return [body, headerLines](const std::string&) { return RecordingServer::Answer("200 OK", headerLines, body); };
}

// Every GET of exactly from is redirected. The trailing space in the prefix keeps "/a" from
// matching "/ab".
RecordingServer::Responder RedirectOnce(const std::string& from, const std::string& target) {
    return [from, target](const std::string& request) {
        if (RequestLine(request).starts_with("GET " + from + " "))
            return RecordingServer::Answer("302 Found", "Location: " + target + "\r\n", "moved");
        return RecordingServer::Answer("200 OK", "", "arrived");
    };
}

// Gives the whole string when it has no line break.
std::string RequestLine(const std::string& request) { return request.substr(0, request.find(kLineEnd)); }

std::string RequestBody(const std::string& request) {
    const size_t end = request.find(kHeadEnd);
    // Gives "" when there is no blank line.
    return end == std::string::npos ? std::string() : request.substr(end + kHeadEnd.size());
}

// Drops Host only when it is the first header. For "GET / HTTP/1.1\r\nHost: h\r\nA: 1\r\n\r\n" the
// block "Host: h\r\nA: 1" becomes "A: 1", with no trailing line break; Host as the only header
// gives "".
std::string HeaderBlockAfterHost(const std::string& request) {
    const size_t start = request.find(kLineEnd) + kLineEnd.size();
    std::string block = request.substr(start, request.find(kHeadEnd) - start);
    if (block.starts_with("Host:")) {
        const size_t next = block.find(kLineEnd);
        block.erase(0, next == std::string::npos ? block.size() : next + kLineEnd.size());
    }
    return block;
}

}  // namespace vkr::test
