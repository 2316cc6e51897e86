#pragma once
// A real HTTP/1.1 server on 127.0.0.1 for client tests. It records every
// request byte for byte (header order included, which a parsing server
// library would lose) and answers each with the bytes a test chooses. Every
// connection is served on a thread of its own and kept open between requests
// unless the answer says "Connection: close".
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vkr::test {

// A fixed JSON answer for every request, the connection kept open.
struct ServerAnswer {
    int status = 200;
    std::string body = "{\"code\":0}";
    bool silent = false;               // read the request, never answer
    size_t answeredBeforeSilence = 0;  // with silent: answer this many requests first
};

class RecordingServer {
public:
    // The raw answer to a raw request; std::nullopt keeps the connection open
    // without answering; "" closes it unanswered.
    using Responder = std::function<std::optional<std::string>(const std::string& request)>;

    struct Recorded {
        std::string raw;
        std::string requestLine;
        std::vector<std::string> headers;  // "Name: value", in the order sent
        std::string body;
    };

    explicit RecordingServer(ServerAnswer answer = {});
    explicit RecordingServer(Responder responder);
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/" followed by path (a leading "/" is not doubled).
    std::string Url(const std::string& path = "") const;
    std::vector<Recorded> Requests() const;
    std::string LastRequest() const;  // the raw bytes; "" before any request
    size_t ConnectionCount() const;

    // A complete answer that closes the connection after it.
    static std::string Answer(const std::string& statusLine, const std::string& headerLines, const std::string& body);

private:
    void AcceptLoop();
    void Serve(int connection);

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::vector<Recorded> requests_;
};

// "200 OK" with these header lines and this body for every request.
RecordingServer::Responder AlwaysOk(const std::string& body, const std::string& headerLines = "");
// "302 Found" to target (body "moved") for a GET of from; "200 OK" (body
// "arrived") for anything else.
RecordingServer::Responder RedirectOnce(const std::string& from, const std::string& target);

// Parts of a raw recorded request.
std::string RequestLine(const std::string& request);
std::string RequestBody(const std::string& request);
// The header lines after the request line, without Host, up to the blank line.
std::string HeaderBlockAfterHost(const std::string& request);

}  // namespace vkr::test
