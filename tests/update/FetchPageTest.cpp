/*
 * Tests FetchPage against a local RecordingServer that captures each raw request and replies with
 * a scripted answer. The tests cover the request line for paths, methods and proxies, and the
 * exact header block after Host. They also cover the POST body and credentials, the
 * FetchPageOutputs fields filled from the response, and cookie merging into supplied cookies. The
 * rest check redirect handling, charset re-decoding, and the numbered status text set for each
 * kind of failure.
 */
#include "update/FetchPage.h"

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "tests/common/FreePort.h"
#include "tests/common/RecordingServer.h"

namespace vkr {
namespace {

using test::HeaderBlockAfterHost;
using test::RequestBody;
using test::RequestLine;

// These are the default header lines exactly as FetchPage sends them; kDefaultBlock joins all but
// the form line, in order.
const std::string kAgentLine = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAcceptLine = "Accept: text/html, application/xhtml+xml, */*";
const std::string kEncodingLine = "Accept-Encoding: gbk, GB2312";
const std::string kLanguageLine = "Accept-Language: zh-cn";
const std::string kCacheLine = "Cache-Control: no-cache";
const std::string kFormLine = "Content-Type: application/x-www-form-urlencoded";

// A URL with no path still requests "/", and the query string is sent unchanged.
TEST(FetchPage, PathAndQueryOnTheRequestLine) {
    test::RecordingServer server(test::AlwaysOk("ok"));
    FetchPage("http://127.0.0.1:" + std::to_string(server.port()));
    FetchPage(server.Url("/list/a.txt?x=1&y=2"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "GET / HTTP/1.1");
    EXPECT_EQ(requests[1].requestLine, "GET /list/a.txt?x=1&y=2 HTTP/1.1");
}

struct HeaderCase {
    const char* name;
    int method;
    std::string extraHeaders;
    std::optional<std::string> cookies;
    std::string expectedBlock;  // after the Host line
};

class FetchPageHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(FetchPageHeaders, SendsCallerLinesThenMissingDefaultsInOrder) {
    const HeaderCase& c = GetParam();
    test::RecordingServer server(test::AlwaysOk("ok"));
    FetchPageOptions options;
    options.method = c.method;
    options.extraHeaders = c.extraHeaders;
    std::string cookies = c.cookies.value_or("");
    // Only cases that supply cookies set the pointer, so a nullopt case leaves requestCookies null
    // while an empty string is supplied but produces no Cookie line.
    if (c.cookies) options.requestCookies = &cookies;
    FetchPage(server.Url("/h"), options);
    std::string block = HeaderBlockAfterHost(server.LastRequest());
    // libcurl's own body length line is not part of the block under test.
    if (size_t at = block.find("\r\nContent-Length: 0"); at != std::string::npos) block.erase(at, 19);
    EXPECT_EQ(block, c.expectedBlock);
}

// Without a POST, the defaults run Agent, Accept, Accept-Encoding, Accept-Language, Cache-Control;
// POST inserts the form Content-Type before Cache-Control.
const std::string kDefaultBlock =
    kAgentLine + "\r\n" + kAcceptLine + "\r\n" + kEncodingLine + "\r\n" + kLanguageLine + "\r\n" + kCacheLine;

// In these cases caller lines come first. A default is dropped when the caller sends the same name
// followed by ": " in any case, but "User-Agent:" with no space does not count. A caller
// Content-Type has its name rewritten to canonical case. Non-empty supplied cookies add a final
// Cookie line unless the caller already sent one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchPageHeaders,
    testing::Values(
        HeaderCase{"DefaultsOnly", 0, "", std::nullopt, kDefaultBlock},
        HeaderCase{"CallerAgentAnyCaseSuppressesDefault", 0, "user-AGENT: Bot/1", std::nullopt,
                   "user-AGENT: Bot/1\r\n" + kAcceptLine + "\r\n" + kEncodingLine + "\r\n" + kLanguageLine + "\r\n" +
                       kCacheLine},
        HeaderCase{"AgentWithoutSpaceDoesNotSuppress", 0, "X-A: 1\r\nUser-Agent:Bot/1", std::nullopt,
                   "X-A: 1\r\nUser-Agent:Bot/1\r\n" + kDefaultBlock},
        HeaderCase{"PostGetsFormContentType", 1, "", std::nullopt,
                   kAgentLine + "\r\n" + kAcceptLine + "\r\n" + kEncodingLine + "\r\n" + kLanguageLine + "\r\n" +
                       kFormLine + "\r\n" + kCacheLine},
        HeaderCase{"PostLowerCaseContentTypeRewritten", 1, "content-type: application/json", std::nullopt,
                   "Content-Type: application/json\r\n" + kDefaultBlock},
        HeaderCase{"SuppliedCookiesLast", 0, "", std::string("a=1; b=2"), kDefaultBlock + "\r\nCookie: a=1; b=2"},
        HeaderCase{"SuppliedEmptyCookiesNoLine", 0, "", std::string(), kDefaultBlock},
        HeaderCase{"CallerCookieLineWins", 0, "Cookie: z=9", std::string("a=1"), "Cookie: z=9\r\n" + kDefaultBlock}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

struct MethodCase {
    int index;
    std::string requestLine;
};

class FetchPageMethods : public testing::TestWithParam<MethodCase> {};

TEST_P(FetchPageMethods, IndexSelectsMethod) {
    test::RecordingServer server(test::AlwaysOk("ok"));
    FetchPageOptions options;
    options.method = GetParam().index;
    FetchPage(server.Url("/m"), options);
    EXPECT_EQ(RequestLine(server.LastRequest()), GetParam().requestLine);
}

// Indexes 0 to 6 select GET, POST, HEAD, PUT, OPTIONS, DELETE and TRACE; other values, such as 8
// and -1, fall back to GET.
INSTANTIATE_TEST_SUITE_P(Table, FetchPageMethods,
                         testing::Values(MethodCase{0, "GET /m HTTP/1.1"}, MethodCase{1, "POST /m HTTP/1.1"},
                                         MethodCase{2, "HEAD /m HTTP/1.1"}, MethodCase{3, "PUT /m HTTP/1.1"},
                                         MethodCase{4, "OPTIONS /m HTTP/1.1"}, MethodCase{5, "DELETE /m HTTP/1.1"},
                                         MethodCase{6, "TRACE /m HTTP/1.1"}, MethodCase{8, "GET /m HTTP/1.1"},
                                         MethodCase{-1, "GET /m HTTP/1.1"}));

TEST(FetchPage, PostSendsBodyBytesAsGiven) {
    test::RecordingServer server(test::AlwaysOk("ok"));
    FetchPageOptions options;
    options.method = 1;
    // The body is CP936 bytes and goes out unconverted. Content-Length equals the byte count, and
    // no Expect header is sent.
    options.postData = Utf8ToCp936("name=你好&x=1");
    FetchPage(server.Url("/form"), options);
    const std::string request = server.LastRequest();
    EXPECT_EQ(RequestBody(request), options.postData);
    EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(options.postData.size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(request.find("Expect:"), std::string::npos);
}

// An Authorization header is added only when both the name and the password are set; a name alone
// sends none.
TEST(FetchPage, BasicCredentialsOnlyWithUserAndPassword) {
    test::RecordingServer server(test::AlwaysOk("ok"));
    FetchPageOptions both;
    both.userName = "user";
    both.password = "pass";
    FetchPage(server.Url("/a"), both);
    EXPECT_NE(server.LastRequest().find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);

    FetchPageOptions userOnly;
    userOnly.userName = "user";
    FetchPage(server.Url("/b"), userOnly);
    EXPECT_EQ(server.LastRequest().find("Authorization:"), std::string::npos);
}

// Through a proxy the request line carries the absolute URL and the proxy credentials go in
// Proxy-Authorization. The answer comes from the proxy itself, so the .invalid host is only ever
// named, never reached.
TEST(FetchPage, PlainUrlThroughNamedProxyWithCredentials) {
    test::RecordingServer proxy(test::AlwaysOk("via proxy"));
    FetchPageOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    options.proxyUserName = "pu";
    options.proxyPassword = "pp";
    EXPECT_EQ(FetchPage("http://update.example.invalid/vkr/source.txt", options), "via proxy");
    const std::string request = proxy.LastRequest();
    EXPECT_EQ(RequestLine(request), "GET http://update.example.invalid/vkr/source.txt HTTP/1.1");
    EXPECT_NE(request.find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
}

TEST(FetchPage, ResponseOutputsAndCookieMerge) {
    test::RecordingServer server([](const std::string&) {
        return test::RecordingServer::Answer("200 OK",
                                             "Set-Cookie: a=1; Path=/; HttpOnly\r\nSet-Cookie: b=deleted\r\n"
                                             "Location: /elsewhere\r\n",
                                             "body");
    });
    // Supplied cookies are merged with the response's: a=1 replaces a=0, b=deleted is dropped and
    // c=3 is kept. The result is written both into the caller's string and into responseCookies.
    std::string cookies = "a=0; c=3";
    FetchPageOptions options;
    options.requestCookies = &cookies;
    FetchPageOutputs out;
    EXPECT_EQ(FetchPage(server.Url("/c"), options, &out), "body");
    EXPECT_EQ(out.statusText, "200 OK");
    EXPECT_TRUE(out.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(out.location, "/elsewhere");
    EXPECT_EQ(out.responseCookies, "a=1; c=3");
    EXPECT_EQ(cookies, "a=1; c=3");
    EXPECT_EQ(out.responseBody, "body");

    // Without supplied cookies nothing is merged.
    FetchPageOutputs plain;
    // Without supplied cookies, responseCookies holds the pairs collected from the Set-Cookie
    // lines as they are, deleted value included.
    FetchPage(server.Url("/c"), {}, &plain);
    EXPECT_EQ(plain.responseCookies, "a=1; b=deleted");
}

TEST(FetchPage, BodyBytesKeptWholeTextStopsAtZero) {
    // The returned text stops at the first zero byte ("ab"), while responseBody keeps all five
    // bytes.
    const std::string body("ab\0cd", 5);
    test::RecordingServer server(test::AlwaysOk(body));
    FetchPageOutputs out;
    EXPECT_EQ(FetchPage(server.Url("/z"), {}, &out), "ab");
    EXPECT_EQ(out.responseBody, body);
}

TEST(FetchPage, RedirectSwitch) {
    // With noRedirect the 302 answer itself is returned with its Location, after a single request.
    // By default the redirect is followed and the outputs describe the final 200 answer.
    test::RecordingServer server(test::RedirectOnce("/start", "/target"));
    FetchPageOptions stay;
    stay.noRedirect = true;
    FetchPageOutputs stayed;
    EXPECT_EQ(FetchPage(server.Url("/start"), stay, &stayed), "moved");
    EXPECT_EQ(stayed.statusText, "302 Found");
    EXPECT_EQ(stayed.location, "/target");
    EXPECT_EQ(server.Requests().size(), 1u);

    FetchPageOutputs followed;
    EXPECT_EQ(FetchPage(server.Url("/start"), {}, &followed), "arrived");
    EXPECT_EQ(followed.statusText, "200 OK");
    EXPECT_TRUE(followed.responseHeaders.starts_with("HTTP/1.1 200 OK"));
    EXPECT_EQ(RequestLine(server.LastRequest()), "GET /target HTTP/1.1");
}

struct CharsetCase {
    const char* name;
    std::string body;
    std::string expectedText;
};

class FetchPageCharset : public testing::TestWithParam<CharsetCase> {};

// A UTF-8 declaration, found regardless of letter case, makes FetchPage convert the body to CP936.
// A gb2312 declaration, no declaration, an unknown charset or a declaration placed as late as in
// kLateMeta all return the bytes as received.
TEST_P(FetchPageCharset, ReDecodesDeclaredCharset) {
    test::RecordingServer server(test::AlwaysOk(GetParam().body));
    EXPECT_EQ(FetchPage(server.Url("/page")), GetParam().expectedText);
}

const std::string kUtf8Page = "<html><head><meta charset=\"utf-8\"></head><body>\xE4\xBD\xA0\xE5\xA5\xBD</body>";
const std::string kGbkBody = "<body>\xC4\xE3\xBA\xC3</body>";
// The declaration starts at byte 1100, beyond where this case expects FetchPage to look for it.
const std::string kLateMeta = std::string(1100, ' ') + "<meta charset=\"utf-8\">\xE4\xBD\xA0";

INSTANTIATE_TEST_SUITE_P(
    Table, FetchPageCharset,
    testing::Values(CharsetCase{"Utf8Decoded", kUtf8Page,
                                "<html><head><meta charset=\"utf-8\"></head><body>\xC4\xE3\xBA\xC3</body>"},
                    CharsetCase{"UpperCaseMetaStillFound", "<META CONTENT='text/html; CHARSET=UTF-8'>\xE4\xBD\xA0",
                                "<META CONTENT='text/html; CHARSET=UTF-8'>\xC4\xE3"},
                    CharsetCase{"Gb2312AsReceived", "<meta charset=gb2312>" + kGbkBody,
                                "<meta charset=gb2312>" + kGbkBody},
                    CharsetCase{"NoDeclarationAsReceived", kGbkBody, kGbkBody},
                    CharsetCase{"DeclarationAfter1024BytesIgnored", kLateMeta, kLateMeta},
                    CharsetCase{"UnknownCharsetAsReceived", "<meta charset=x-unknown-9>" + kGbkBody,
                                "<meta charset=x-unknown-9>" + kGbkBody}),
    [](const testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.name); });

TEST(FetchPageFailures, UrlThatDoesNotParseIs701) {
    // Text that is not a URL, a non-HTTP scheme and an HTTP URL without a host all return "" with
    // status 701.
    for (const char* url : {"not a url", "ftp://127.0.0.1/x", "http://"}) {
        FetchPageOutputs out;
        EXPECT_EQ(FetchPage(url, {}, &out), "") << url;
        EXPECT_EQ(out.statusText, Utf8ToCp936("701 解析URL地址失败!")) << url;
    }
}

// A port with no listener refuses the connection. The outputs after statusText keep what the
// caller put in them, because no response arrived.
TEST(FetchPageFailures, RefusedConnectionIs711AndLeavesLaterOutputs) {
    FetchPageOutputs out;
    out.location = "kept";
    out.responseHeaders = "kept";
    EXPECT_EQ(FetchPage("http://127.0.0.1:" + std::to_string(test::FreePort()) + "/", {}, &out), "");
    EXPECT_EQ(out.statusText, Utf8ToCp936("711 发送请求失败!"));
    EXPECT_EQ(out.location, "kept");
    EXPECT_EQ(out.responseHeaders, "kept");
}

TEST(FetchPageFailures, NoAnswerIs712) {
    // Both the empty reply and the server that never answers, waited on with a one-second timeout,
    // end in status 712 and an empty return.
    test::RecordingServer closes([](const std::string&) { return std::string(); });
    FetchPageOutputs out;
    EXPECT_EQ(FetchPage(closes.Url("/"), {}, &out), "");
    EXPECT_EQ(out.statusText, Utf8ToCp936("712 服务器未响应!"));

    test::RecordingServer silent([](const std::string&) { return std::nullopt; });
    FetchPageOptions quick;
    quick.timeoutSeconds = 1;
    FetchPageOutputs waited;
    EXPECT_EQ(FetchPage(silent.Url("/"), quick, &waited), "");
    EXPECT_EQ(waited.statusText, Utf8ToCp936("712 服务器未响应!"));
}

TEST(FetchPageFailures, BodyBrokenOffIs713WithWhatArrived) {
    // Content-Length announces 100 bytes but only 7 arrive. The partial body is returned under
    // status 713, and the cookies and headers of the answer are still filled in.
    test::RecordingServer server([](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nSet-Cookie: s=1\r\n\r\npartial");
    });
    FetchPageOutputs out;
    EXPECT_EQ(FetchPage(server.Url("/"), {}, &out), "partial");
    EXPECT_EQ(out.statusText, Utf8ToCp936("713 读取数据失败!"));
    EXPECT_EQ(out.responseCookies, "s=1");
    EXPECT_TRUE(out.responseHeaders.starts_with("HTTP/1.1 200 OK"));
}

TEST(FetchPageFailures, AnswerOverTheCapIs714) {
    // One byte over the cap fails both ways: announced by Content-Length, even though only two
    // bytes follow, or discovered while reading a body sent until close. In both cases nothing of
    // the body is kept.
    const size_t overCap = FetchPageOutputs::kMaxBodyBytes + 1;
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"announced", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(overCap) + "\r\n\r\nxx"},
        {"unannounced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(overCap, 'x')},
    };
    for (const auto& c : cases) {
        test::RecordingServer server([&](const std::string&) { return c.reply; });
        FetchPageOutputs out;
        EXPECT_EQ(FetchPage(server.Url("/big"), {}, &out), "") << c.name;
        EXPECT_EQ(out.statusText, Utf8ToCp936("714 返回数据过大!")) << c.name;
        EXPECT_TRUE(out.responseBody.empty()) << c.name;
    }
}

}  // namespace
}  // namespace vkr
