/*
 * Drives the HTTP client against local servers. RecordingServer captures each request's line,
 * headers and body, and ScriptedServer answers request by request with raw bytes. The cases pin
 * the header block and the multipart layout, and show that text conversion between CP936 and UTF-8
 * applies only to the text forms. They also require an empty body with a failure code for every
 * failed exchange, refusal of host-less URLs and of proxies, no resending of a POST, and one kept
 * connection per client. The last cases cover the JSON document forms.
 */
#include "support/HttpClient.h"

#include "support/CurlSession.h"
#include "support/JsonDocument.h"

#include "tests/common/FreePort.h"
#include "tests/common/ProxyVariables.h"
#include "tests/common/RecordingServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vkr {
namespace {

// The header lines the client chose: everything but the transport's own
// Host and Content-Length.
std::vector<std::string> ChosenHeaders(const test::RecordingServer::Recorded& request) {
    std::vector<std::string> chosen;
    for (const auto& line : request.headers)
        if (line.rfind("Host: ", 0) != 0 && line.rfind("Content-Length: ", 0) != 0) chosen.push_back(line);
    return chosen;
}

// A raw HTTP server on 127.0.0.1 that lets a test script each answer: the
// n-th request (counted over all connections, from 0) gets the bytes the
// script returns, after which the connection stays open for the next request
// or, when the script says so, is closed. Empty bytes with close: the request
// is read and the connection closed without an answer.
class ScriptedServer {
public:
    struct Reply {
        std::string bytes;
        bool close = false;
    };
    using Script = std::function<Reply(size_t index)>;

    // The acceptor starts last, after the socket is bound and listening, so Url() works as soon as
    // the constructor returns.
    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        port_ = test::BindToFreePort(listener_);
        listen(listener_, 16);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    // Shutting the listener down makes the blocked accept fail, so AcceptLoop returns. Shutting
    // each connection makes its worker's recv return 0. Only then can the threads be joined and
    // the descriptors closed.
    ~ScriptedServer() {
        shutdown(listener_, SHUT_RDWR);
        {
            std::lock_guard lock(mutex_);
            for (int connection : connections_) shutdown(connection, SHUT_RDWR);
        }
        acceptor_.join();
        for (auto& worker : workers_) worker.join();
        // connections_ is read without the lock because the acceptor, its only writer, has already
        // been joined.
        for (int connection : connections_) close(connection);
        close(listener_);
    }

    std::string Url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    // Counts every request whose header end was seen, including ones closed without an answer.
    size_t RequestCount() const { return requests_; }

    // An answer with the given body and a Content-Length, or (announced false)
    // one that ends when the connection closes.
    static std::string Answer(const std::string& body, bool announced = true) {
        // With announced false, the client can find the body's end only when the server closes, so
        // such replies are paired with close set to true.
        return "HTTP/1.1 200 OK\r\n" +
               (announced ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) + "\r\n" + body;
    }

private:
    void AcceptLoop() {
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            std::lock_guard lock(mutex_);
            connections_.push_back(connection);
            // Each connection gets its own worker, so a client that opens a second connection is
            // served while the first is still open.
            workers_.emplace_back([this, connection] { Serve(connection); });
        }
    }

    // Requests here carry their whole body in the packets before the blank
    // line's end is seen, which is all these tests send.
    void Serve(int connection) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            // A return of 0 means the peer closed or the destructor shut the socket down. Either
            // way the worker ends and leaves closing to the destructor.
            if (got <= 0) return;
            pending.append(buffer, static_cast<size_t>(got));
            if (pending.find("\r\n\r\n") == std::string::npos) continue;
            // Bytes after the blank line are dropped too, which is harmless only because no test
            // pipelines a second request.
            pending.clear();
            // requests_ is atomic, so indices stay unique across workers and follow the order in
            // which the header ends were seen.
            const Reply reply = script_(requests_++);
            for (size_t sent = 0; sent < reply.bytes.size();) {
                // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising
                // SIGPIPE, which would end the test process.
                const ssize_t n = send(connection, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            if (reply.close) {
                // With empty bytes, the connection closes right after the request is read; a
                // kept-alive client sees this as a dropped request.
                shutdown(connection, SHUT_RDWR);
                return;
            }
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::atomic<size_t> requests_ = 0;
};

const std::string kUserAgent = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
// The multipart boundary that every PostMultipart request is expected to use.
const std::string kBoundary = "ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC";

TEST(HttpClient, SendsHeaderBlockInOrderWithRefererNamingTheUrl) {
    test::RecordingServer server;
    const std::string url = server.Url("page?a=1");
    struct Case {
        const char* name;
        std::function<void(HttpClient&)> call;
        std::string requestLine;
        std::vector<std::string> headers;
    } cases[] = {
        {"Get",
         [&](HttpClient& c) { c.Get(url); },
         "GET /page?a=1 HTTP/1.1",
         {"Referer: " + url, "Accept: */*", "Accept-Language: zh-cn", kUserAgent,
          "Content-Type: application/json;charset=UTF-8"}},
        {"Post",
         [&](HttpClient& c) { c.Post(url, "{}"); },
         "POST /page?a=1 HTTP/1.1",
         {"Referer: " + url, "Accept: */*", "Accept-Language: zh-cn", kUserAgent,
          "Content-Type: application/json;charset=UTF-8"}},
        {"given headers replace the block",
         [&](HttpClient& c) {
             HttpRequestOptions options;
             // The given block replaces the default lines entirely. A line without a colon is
             // dropped, while a colon inside a value is kept.
             options.headers = "X-One: 1\r\nno colon here\r\nX-Link: http://h:1/p\r\n";
             c.Request(url, options);
         },
         "GET /page?a=1 HTTP/1.1",
         {"Referer: " + url, "X-One: 1", "X-Link: http://h:1/p"}},
        {"multipart",
         [&](HttpClient& c) { c.PostMultipart(url, {}); },
         "POST /page?a=1 HTTP/1.1",
         {"Referer: " + url, "Accept: */*", "Accept-Language: zh-cn", kUserAgent,
          "Content-Type: multipart/form-data; boundary=" + kBoundary}},
        {"raw keeps the placeholder",
         [&](HttpClient& c) { c.PostRaw(url, "", "x"); },
         "POST /page?a=1 HTTP/1.1",
         {"Referer: " + url, "Accept: */*", "Accept-Language: zh-cn", kUserAgent,
          "Content-Type: multipart/form-data; boundary=${boundary}"}},
    };
    // One server serves all the cases, so each case must add exactly one request to its record.
    size_t seen = 0;
    for (const auto& c : cases) {
        HttpClient client;
        c.call(client);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), ++seen) << c.name;
        EXPECT_EQ(requests.back().requestLine, c.requestLine) << c.name;
        EXPECT_EQ(ChosenHeaders(requests.back()), c.headers) << c.name;
    }
}

TEST(HttpClient, MultipartBodyIsByteExact) {
    test::RecordingServer server;
    HttpClient client;
    // The seven bytes include a zero byte, a CRLF and a --x run, so the body must be carried by
    // its length and not stop at a zero byte.
    const std::string image("\xFF\xD8\x00\r\n--x", 7);
    client.PostMultipart(server.Url("uploadImage"), {{"sessionKey", "", "8bit", "text/plain; charset=UTF-8", "K1"},
                                                     {"img", "abc.jpg", "binary", "image/jpeg", image}});
    client.PostMultipart(server.Url("uploadImage"), {});
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Each part starts with a CRLF, then -- and the boundary. The headers follow in a set order:
    // Content-Disposition (with a filename only when one is given), then Content-Type, then
    // Content-Transfer-Encoding. The list ends with the boundary followed by --.
    EXPECT_EQ(requests[0].body,
              "\r\n--" + kBoundary +
                  "\r\nContent-Disposition: form-data; name=\"sessionKey\"\r\n"
                  "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nK1\r\n"
                  "--" +
                  kBoundary +
                  "\r\nContent-Disposition: form-data; name=\"img\"; filename=\"abc.jpg\"\r\n"
                  "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                  image +
                  "\r\n"
                  "--" +
                  kBoundary + "--\r\n");
    // An empty part list still yields the leading CRLF and the closing boundary.
    EXPECT_EQ(requests[1].body, "\r\n--" + kBoundary + "--\r\n");
}

TEST(HttpClient, ConvertsTextsBetweenCp936AndUtf8) {
    const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";  // 你好
    const std::string cp936 = "\xC4\xE3\xBA\xC3";
    test::RecordingServer server({200, "{\"t\":\"" + utf8 + "\"}"});
    HttpClient client;
    // Post sends the cp936 text as UTF-8 (request 0 below) and turns the UTF-8 answer back into
    // cp936.
    EXPECT_EQ(client.Post(server.Url(), "{\"t\":\"" + cp936 + "\"}"), "{\"t\":\"" + cp936 + "\"}");
    EXPECT_EQ(client.Get(server.Url()), "{\"t\":\"" + cp936 + "\"}");
    EXPECT_EQ(client.PostMultipart(server.Url(), {}), "{\"t\":\"" + utf8 + "\"}");  // unconverted
    // Request with default options returns the answer exactly as received.
    EXPECT_EQ(client.Request(server.Url()), "{\"t\":\"" + utf8 + "\"}");
    HttpRequestOptions bytes;
    bytes.method = HttpMethod::Post;
    bytes.bodyBytes = cp936;
    client.Request(server.Url(), bytes);
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0].body, "{\"t\":\"" + utf8 + "\"}");
    EXPECT_EQ(requests.back().body, cp936);  // bytes are never re-encoded
}

TEST(HttpClient, ReturnsTheBodyWhateverTheStatus) {
    for (const auto& answer : {test::ServerAnswer{500, "message is empty"},
                               test::ServerAnswer{400, "{\"code\":400,\"msg\":\"x\"}"}, test::ServerAnswer{404, ""}}) {
        test::RecordingServer server(answer);
        HttpClient client;
        // A status code is no error here: each body, even the empty one for 404, is what Post
        // returns.
        EXPECT_EQ(client.Post(server.Url("sendFriendMessage"), "{}"), answer.body) << answer.status;
    }
}

TEST(HttpClient, FailedExchangesGiveAnEmptyBody) {
    test::RecordingServer silent({200, "{}", true});
    HttpClient client;
    HttpRequestOptions shortWait;
    shortWait.timeoutSeconds = 1;
    // No answer comes from the silent server, so the one-second timeout ends the exchange with an
    // empty body.
    EXPECT_EQ(client.Request(silent.Url(), shortWait), "");
    EXPECT_EQ(silent.Requests().size(), 1u);  // it was sent, then given up on

    // -1 is the transport's defaults, not an endless wait; the cancel check ends it sooner.
    HttpClient cancelled;
    // The check turns true once the server has recorded this second request. That ends a transfer
    // that would otherwise wait out the transport's default limits.
    cancelled.SetCancelCheck([&] { return silent.Requests().size() == 2; });
    HttpRequestOptions noTimeout;
    noTimeout.timeoutSeconds = -1;
    EXPECT_EQ(cancelled.Request(silent.Url(), noTimeout), "");
    EXPECT_EQ(cancelled.LastResult(), HttpClient::kExchangeFailed);

    std::string refusedUrl;
    {
        // The server is destroyed at the end of this scope, so nothing listens on its port when
        // the Post below connects.
        test::RecordingServer gone;
        refusedUrl = gone.Url("auth");
    }
    EXPECT_EQ(client.Post(refusedUrl, "{}"), "");
    EXPECT_EQ(client.LastResult(), HttpClient::kExchangeFailed);
}

TEST(HttpClient, EveryDefaultTimeoutIsFinite) {
    struct Case {
        TransportTimeouts given, effective;
    } cases[] = {{{-1, -1}, {CurlSession::kDefaultConnectSeconds, CurlSession::kDefaultStallSeconds}},
                 {{0, 0}, {CurlSession::kDefaultConnectSeconds, CurlSession::kDefaultStallSeconds}},
                 {{5, 7}, {5, 7}}};
    for (const auto& c : cases) {
        // Effective maps -1 and 0 alike to the default connect and stall limits and passes
        // positive values through, so {5, 7} stays {5, 7}.
        const TransportTimeouts effective = CurlSession::Effective(c.given);
        EXPECT_EQ(effective.connectSeconds, c.effective.connectSeconds) << c.given.connectSeconds;
        EXPECT_EQ(effective.stallSeconds, c.effective.stallSeconds) << c.given.stallSeconds;
    }
}

// Without a base URL (account management never enabled) a path alone is no
// URL: nothing may be looked up or sent, whatever libcurl would guess from it.
TEST(HttpClient, UrlWithoutHostIsRefusedBeforeTheTransport) {
    test::RecordingServer server;
    const std::string hostLike = "127.0.0.1:" + server.Url().substr(17);  // "127.0.0.1:<port>/"
    struct Case {
        const char* name;
        std::optional<std::string> baseUrl;
        std::string path;
    } cases[] = {{"no base URL", std::nullopt, "release"},
                 {"empty base URL", std::string(), "release"},
                 {"a host guessed from the path", std::nullopt, hostLike + "release"}};
    for (const auto& c : cases) {
        HttpClient client;
        if (c.baseUrl) client.SetBaseUrl(*c.baseUrl);
        EXPECT_EQ(client.PostPath(c.path, "{\"sessionKey\":\"K\"}"), "") << c.name;
        EXPECT_EQ(client.LastResult(), HttpClient::kExchangeFailed) << c.name;
    }
    // None of the three cases reached the server, not even the host-like path.
    EXPECT_TRUE(server.Requests().empty());
}

// The session key must never travel through the user's proxy.
TEST(HttpClient, ConnectsDirectlyWhateverTheProxyVariablesSay) {
    test::RecordingServer proxy;
    test::RecordingServer api;
    const test::ProxyVariables variables(
        {{"http_proxy", proxy.Url()}, {"https_proxy", proxy.Url()}, {"all_proxy", proxy.Url()}});
    HttpClient client;
    client.SetBaseUrl(api.Url());
    EXPECT_EQ(client.PostPath("auth", "{\"authKey\":\"secret\"}"), "{\"code\":0}");
    EXPECT_EQ(api.Requests().size(), 1u);
    // The proxy recorded nothing, so the client ignored all three variables.
    EXPECT_TRUE(proxy.Requests().empty());
}

// The server reads the second request on the kept-alive connection and closes
// it unanswered. libcurl would send the request again on a new connection: a
// GET may go twice, but a POST (a message) may already have been acted on.
TEST(HttpClient, NeverResendsAPostThatMayHaveArrived) {
    struct Case {
        HttpMethod method;
        size_t requestsReceived;
        std::string answer;
        int result;
    } cases[] = {{HttpMethod::Post, 2, "", HttpClient::kExchangeFailed},
                 {HttpMethod::Get, 3, "second", HttpClient::kExchanged}};
    for (const auto& c : cases) {
        ScriptedServer server([](size_t index) {
            // Index 1 is read and then closed without an answer. Every other index gets a normal
            // answer on a kept connection.
            if (index == 1) return ScriptedServer::Reply{"", true};
            return ScriptedServer::Reply{ScriptedServer::Answer(index == 0 ? "first" : "second")};
        });
        HttpClient client;
        HttpRequestOptions options;
        options.method = c.method;
        options.body = "{}";
        EXPECT_EQ(client.Request(server.Url("sendFriendMessage"), options), "first");
        EXPECT_EQ(client.Request(server.Url("sendFriendMessage"), options), c.answer);
        EXPECT_EQ(client.LastResult(), c.result);
        EXPECT_EQ(server.RequestCount(), c.requestsReceived);
    }
}

TEST(HttpClient, AnswersOverTheCapAreAbandoned) {
    const std::string overCap(HttpClient::kMaxAnswerBytes + 1, 'x');
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"announced", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(overCap.size()) + "\r\n\r\nxx"},
        {"unannounced", ScriptedServer::Answer(overCap, false)},
    };
    for (const auto& c : cases) {
        ScriptedServer server([&](size_t) { return ScriptedServer::Reply{c.reply, true}; });
        HttpClient client;
        EXPECT_EQ(client.Request(server.Url()), "") << c.name;
        EXPECT_EQ(client.LastResult(), HttpClient::kAnswerTooLarge) << c.name;
    }
    // At the cap itself the answer is whole.
    const std::string atCap(HttpClient::kMaxAnswerBytes, 'x');
    ScriptedServer server([&](size_t) { return ScriptedServer::Reply{ScriptedServer::Answer(atCap, false), true}; });
    HttpClient client;
    // Exactly kMaxAnswerBytes bytes, ended by the close, count as a whole answer.
    EXPECT_EQ(client.Request(server.Url()).size(), atCap.size());
    EXPECT_EQ(client.LastResult(), HttpClient::kExchanged);
}

TEST(HttpClient, AnExceptionInsideTheTransferEndsItAsFailed) {
    test::RecordingServer silent({200, "{}", true});
    HttpClient client;
    // The exception thrown from the callback must not escape through the transport. It becomes an
    // ordinary failed exchange.
    client.SetCancelCheck([]() -> bool { throw std::runtime_error("cancel check failed"); });
    EXPECT_EQ(client.Request(silent.Url()), "");
    EXPECT_EQ(client.LastResult(), HttpClient::kExchangeFailed);
}

TEST(HttpClient, KeepsOneConnectionPerClientAndCopiesGetTheirOwn) {
    test::RecordingServer server;
    HttpClient client;
    client.SetBaseUrl(server.Url());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client.PostPath("verify", "{}"), "{\"code\":0}");
    // Three requests from one client share a single kept-alive connection.
    EXPECT_EQ(server.ConnectionCount(), 1u);

    // The copy gets its own base URL: changing it leaves the original untouched, and the original
    // still reaches the server afterwards.
    HttpClient copy(client);
    EXPECT_EQ(copy.GetBaseUrl(), client.GetBaseUrl());
    copy.SetBaseUrl("http://127.0.0.1:1");
    EXPECT_EQ(client.GetBaseUrl(), server.Url());
    client.GetPath("friendList?sessionKey=K");
    EXPECT_EQ(server.Requests().back().requestLine, "GET /friendList?sessionKey=K HTTP/1.1");
}

TEST(HttpClient, DocumentFormsSendTheTextAndParseTheAnswer) {
    test::RecordingServer server({200, "{\"code\":0,\"session\":\"S1\"}"});
    HttpClient client;
    client.SetBaseUrl(server.Url());
    JsonDocument request;
    request.SetValue("authKey", "k");

    const JsonDocument answer = client.PostDocument("auth", request);
    EXPECT_EQ(answer.GetText("session"), "S1");
    // PostDocument only reads the document it sends.
    EXPECT_EQ(request.ToText(), "{\"authKey\":\"k\"}");  // left as it was

    client.ExchangeDocument("auth", request);
    EXPECT_EQ(request.ToText(), "{\"code\":0,\"session\":\"S1\"}");  // replaced by the answer

    JsonDocument fetched;
    client.GetIntoDocument("fetchMessage?sessionKey=S1&count=5", fetched);
    EXPECT_EQ(fetched.GetText("session"), "S1");
    // code is 0 because the server gives the same answer to every request.
    EXPECT_EQ(client.GetDocument("x").GetNumber("code"), 0);

    const auto requests = server.Requests();
    // The four requests are PostDocument, ExchangeDocument, GetIntoDocument and GetDocument, in
    // that order.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, "{\"authKey\":\"k\"}");
    EXPECT_EQ(requests[1].requestLine, "POST /auth HTTP/1.1");
    EXPECT_EQ(requests[2].requestLine, "GET /fetchMessage?sessionKey=S1&count=5 HTTP/1.1");
}

TEST(HttpClient, BaseUrlEndsInOneSlash) {
    struct Case {
        std::string given, stored;
    } cases[] = {{"http://h:8080", "http://h:8080/"}, {"http://h:8080/", "http://h:8080/"}, {"", "/"}};
    for (const auto& c : cases) {
        HttpClient client;
        client.SetBaseUrl(c.given);
        EXPECT_EQ(client.GetBaseUrl(), c.stored) << c.given;
    }
}

}  // namespace
}  // namespace vkr
