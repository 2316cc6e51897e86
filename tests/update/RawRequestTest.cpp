/*
 * Tests the URL helpers and RawRequest against a local recording server, looking at the exact
 * request line, headers and body it receives. Callers pass a RawRequestOptions whose pointer
 * fields act both ways: extraHeaders and postBody are read, then filled with what was sent, and
 * requestCookies is merged with the cookies the response sets. The header tests check that default
 * lines are added only when the caller's block lacks them, matched with case, and in a fixed order
 * after the User-Agent line. Other tests cover method numbers, redirect following, unreachable
 * hosts and how query text is escaped.
 */
#include "update/RawRequest.h"

#include <gtest/gtest.h>

#include "tests/common/FreePort.h"
#include "tests/common/RecordingServer.h"

namespace vkr {
namespace {

using test::HeaderBlockAfterHost;
using test::RequestBody;
using test::RequestLine;

struct UrlCase {
    std::string url;
    std::string host;
    std::string hostWithPort;
    int port;
    std::string path;
};

class UrlParts : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlParts, HostPortAndPath) {
    const UrlCase& c = GetParam();
    // The host comes back lowercased; with true it also carries the port, but only when the URL
    // names one explicitly.
    EXPECT_EQ(UrlHost(c.url), c.host);
    EXPECT_EQ(UrlHost(c.url, true), c.hostWithPort);
    // Without an explicit port the scheme decides: 443 for https and 80 for http or no scheme.
    EXPECT_EQ(UrlPort(c.url), c.port);
    // The path keeps its case and the whole query, even a query holding another URL; an empty path
    // becomes "/".
    EXPECT_EQ(UrlPath(c.url), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlParts,
    testing::Values(UrlCase{"HTTPS://Example.COM/A?b=1", "example.com", "example.com", 443, "/A?b=1"},
                    UrlCase{"example.com/x", "example.com", "example.com", 80, "/x"},
                    UrlCase{"http://example.com:8080/p/q", "example.com", "example.com:8080", 8080, "/p/q"},
                    UrlCase{"https://example.com", "example.com", "example.com", 443, "/"},
                    UrlCase{"http://a.b.c:81", "a.b.c", "a.b.c:81", 81, "/"},
                    UrlCase{"https://h.cn:8443/api?url=https://x.cn/S", "h.cn", "h.cn:8443", 8443,
                            "/api?url=https://x.cn/S"}));

const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

TEST(RawRequest, GetSendsDefaultBlockAndReturnsBody) {
    test::RecordingServer server(test::AlwaysOk("answer"));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    std::string headers;
    RawRequestOptions options;
    // extraHeaders is read as the caller's lines and then rewritten with the full block that was
    // sent.
    options.extraHeaders = &headers;
    EXPECT_EQ(RawRequest(url, options), "answer");
    const std::string request = server.LastRequest();
    EXPECT_EQ(RequestLine(request), "GET / HTTP/1.1");
    const std::string block = "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn";
    // The default agent line goes before the block, so it is not part of what is written back to
    // extraHeaders.
    EXPECT_EQ(HeaderBlockAfterHost(request), kAgentLine + "\r\n" + block);
    EXPECT_EQ(headers, block);  // the caller's variable holds the block that was sent
}

struct BlockCase {
    const char* name;
    int method;
    std::string extraHeaders;
    std::optional<std::string> cookies;
    std::string expectedTail;  // the block after the caller's lines
};

class RawRequestBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(RawRequestBlock, AppendsMissingDefaultsExactCase) {
    const BlockCase& c = GetParam();
    test::RecordingServer server(test::AlwaysOk("answer"));
    const std::string url = server.Url("/r");
    std::string headers = c.extraHeaders;
    std::string cookies = c.cookies.value_or("");
    RawRequestOptions options;
    options.method = c.method;
    options.extraHeaders = &headers;
    if (c.cookies) options.requestCookies = &cookies;
    RawRequest(url, options);
    std::string expected = c.expectedTail;
    // Substitutes the server's URL for each $URL, because the default Referer line names the
    // requested URL.
    for (size_t at = expected.find("$URL"); at != std::string::npos; at = expected.find("$URL"))
        expected.replace(at, 4, url);
    EXPECT_EQ(headers, c.extraHeaders + expected);
    // The written-back block must appear in the request exactly as sent, followed by a line break.
    EXPECT_NE(server.LastRequest().find(headers + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawRequestBlock,
    testing::Values(BlockCase{"CallerRefererSuppressesDefault", 0, "Referer: http://x/", std::nullopt,
                              "\r\nAccept: */*\r\nAccept-Language: zh-cn"},
                    BlockCase{"LowerCaseRefererDoesNot", 0, "referer: http://x/", std::nullopt,
                              "\r\nAccept: */*\r\nReferer: $URL\r\nAccept-Language: zh-cn"},
                    BlockCase{"PostGetsFormContentType", 1, "X-A: 1", std::nullopt,
                              "\r\nAccept: */*\r\nReferer: $URL\r\nAccept-Language: zh-cn\r\n"
                              "Content-Type: application/x-www-form-urlencoded"},
                    BlockCase{"PostKeepsCallerContentType", 1, "Content-Type: text/plain", std::nullopt,
                              "\r\nAccept: */*\r\nReferer: $URL\r\nAccept-Language: zh-cn"},
                    BlockCase{"CookiesAppended", 0, "Accept: a/b", std::string("k=v"),
                              "\r\nReferer: $URL\r\nAccept-Language: zh-cn\r\nCookie: k=v"},
                    BlockCase{"CookieTextWithItsOwnName", 0, "Accept: a/b", std::string("Cookie: k=v"),
                              "\r\nReferer: $URL\r\nAccept-Language: zh-cn\r\nCookie: k=v"},
                    BlockCase{"SuppliedEmptyCookiesNoLine", 0, "Accept: a/b", std::string(),
                              "\r\nReferer: $URL\r\nAccept-Language: zh-cn"}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(RawRequest, CallerAgentReplacesDefaultAgent) {
    test::RecordingServer server(test::AlwaysOk("answer"));
    std::string headers = "User-Agent: Bot/2";
    RawRequestOptions options;
    options.extraHeaders = &headers;
    RawRequest(server.Url("/"), options);
    const std::string request = server.LastRequest();
    EXPECT_EQ(request.find("MSIE"), std::string::npos);
    EXPECT_NE(request.find("\r\nUser-Agent: Bot/2\r\n"), std::string::npos);
}

TEST(RawRequest, MethodsOutsideTheTableSendGet) {
    test::RecordingServer server(test::AlwaysOk("answer"));
    // Method numbers outside the table, above or below it, fall back to GET.
    for (int method : {9, -1}) {
        RawRequestOptions options;
        options.method = method;
        RawRequest(server.Url("/m"), options);
        EXPECT_EQ(RequestLine(server.LastRequest()), "GET /m HTTP/1.1") << method;
    }
}

TEST(RawRequest, PostBodyFilledFromPostDataAndSent) {
    test::RecordingServer server(test::AlwaysOk("answer"));
    std::string body;
    RawRequestOptions options;
    options.method = 1;
    options.postData = "a=1&b=2";
    options.postBody = &body;
    RawRequest(server.Url("/p"), options);
    EXPECT_EQ(body, "a=1&b=2");
    EXPECT_EQ(RequestBody(server.LastRequest()), "a=1&b=2");

    // Bytes given in postBody win over postData; a GET sends no body at all.
    std::string bytes("x\0y", 3);
    // Once postBody holds bytes they are sent as they are, including a zero byte, and postData is
    // ignored; method 3 sends PUT.
    options.postBody = &bytes;
    options.method = 3;
    RawRequest(server.Url("/p"), options);
    EXPECT_EQ(RequestLine(server.LastRequest()), "PUT /p HTTP/1.1");
    EXPECT_EQ(RequestBody(server.LastRequest()), bytes);
    options.method = 0;
    RawRequest(server.Url("/p"), options);
    EXPECT_EQ(RequestBody(server.LastRequest()), "");
}

TEST(RawRequest, ResponseCookiesMergedIntoSuppliedCookies) {
    test::RecordingServer server(test::AlwaysOk("answer", "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n"));
    std::string cookies;
    RawRequestOptions options;
    options.requestCookies = &cookies;
    RawRequestOutputs out;
    RawRequest(server.Url("/"), options, &out);
    // Set-Cookie values are joined with "; " and their attributes such as Path are dropped; the
    // empty cookie string sent no Cookie header.
    EXPECT_EQ(cookies, "a=1; b=2");
    EXPECT_EQ(out.responseCookies, "a=1; b=2");
    EXPECT_TRUE(out.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(server.LastRequest().find("Cookie:"), std::string::npos);
}

TEST(RawRequest, RedirectSwitch) {
    test::RecordingServer server(test::RedirectOnce("/start", "/next"));
    RawRequestOptions stay;
    stay.noRedirect = true;
    // With noRedirect the redirect answer's own body comes back; by default the request follows
    // it.
    EXPECT_EQ(RawRequest(server.Url("/start"), stay), "moved");
    EXPECT_EQ(RawRequest(server.Url("/start")), "arrived");
}

TEST(RawRequest, UnreachableServerGivesEmptyBytes) {
    // A connection failure gives an empty result rather than an error.
    EXPECT_EQ(RawRequest("http://127.0.0.1:" + std::to_string(test::FreePort()) + "/"), "");
}

TEST(RawRequest, QueryTextSentAsWritten) {
    test::RecordingServer server(test::AlwaysOk("answer"));
    EXPECT_EQ(RawRequest(server.Url("/api-lanzou_jx?url=https://www.lanzoux.com/iAbC?pwd=1&x=2")), "answer");
    EXPECT_EQ(RequestLine(server.LastRequest()),
              "GET /api-lanzou_jx?url=https://www.lanzoux.com/iAbC?pwd=1&x=2 HTTP/1.1");
    // Characters that would need escaping still reach the server.
    EXPECT_EQ(RawRequest(server.Url("/api?url=a b|\xC4\xE3")), "answer");
    // Bytes that need escaping are percent-encoded in the request line, a space as %20 and '|' as
    // %7C, while '?', '=' and '&' in the first query stay as written.
    EXPECT_EQ(RequestLine(server.LastRequest()), "GET /api?url=a%20b%7C%E4%BD%A0 HTTP/1.1");
}

}  // namespace
}  // namespace vkr
