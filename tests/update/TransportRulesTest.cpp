// The transport rules the three update front ends share: the system proxy
// setting, and the redirect cap.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/common/ProxyVariables.h"
#include "tests/common/RecordingServer.h"
#include "tests/common/TempDir.h"
#include "update/FetchPage.h"
#include "update/InetTransfer.h"
#include "update/RawRequest.h"

namespace vkr {
namespace {

using test::RecordingServer;
using test::RequestLine;

// One download path under test, behind a common signature, so each transport rule runs once per
// front end. Only HttpDownload uses the folder.
struct FrontEnd {
    const char* name;
    std::function<void(const std::string& url, const std::filesystem::path& folder)> fetch;
};

const FrontEnd kFrontEnds[] = {
    {"FetchPage", [](const std::string& url, const std::filesystem::path&) { FetchPage(url); }},
    {"RawRequest", [](const std::string& url, const std::filesystem::path&) { RawRequest(url); }},
    {"HttpDownload",
     [](const std::string& url, const std::filesystem::path& folder) {
         // HttpDownload writes into the test's temporary folder; the other two front ends ignore
         // the folder argument.
         InetTransfer().HttpDownload(url, folder / "file.bin");
     }},
};

// Lets gtest print a parameter by its name in failure messages instead of dumping its bytes.
void PrintTo(const FrontEnd& frontEnd, std::ostream* out) { *out << frontEnd.name; }

class TransportRules : public testing::TestWithParam<FrontEnd> {
protected:
    test::TempDir folder_;
};

// A user who reaches the internet only through a proxy can still update.
TEST_P(TransportRules, FollowsTheProxyVariables) {
    test::RecordingServer proxy(test::AlwaysOk("via proxy"));
    const test::ProxyVariables variables({{"http_proxy", proxy.Url()}});
    // The host is under .invalid, so the request can only be answered through the proxy. A proxy
    // request must carry the full URL in its request line, which is what the check below looks
    // for.
    GetParam().fetch("http://update.example.invalid/vkr/file.bin", folder_.path());
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(proxy.LastRequest()), "GET http://update.example.invalid/vkr/file.bin HTTP/1.1");
}

TEST_P(TransportRules, NoProxyListGoesDirect) {
    test::RecordingServer proxy(test::AlwaysOk("via proxy"));
    test::RecordingServer server(test::AlwaysOk("direct"));
    // The test expects the recording server's URL to match one of these two no_proxy entries, so
    // the request must bypass the proxy entirely.
    const test::ProxyVariables variables({{"http_proxy", proxy.Url()}, {"no_proxy", "localhost,127.0.0.1"}});
    GetParam().fetch(server.Url("/file.bin"), folder_.path());
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A redirect loop ends after the first request and ten redirects.
TEST_P(TransportRules, RedirectsStopAfterTen) {
    test::RecordingServer loop(
        [](const std::string&) { return test::RecordingServer::Answer("302 Found", "Location: /again\r\n", ""); });
    const test::ProxyVariables noProxy({});
    GetParam().fetch(loop.Url("/start"), folder_.path());
    // Eleven requests: the first to /start and ten more to /again. The eleventh redirect answer is
    // not followed.
    EXPECT_EQ(loop.Requests().size(), 11u);
}

// Names each instance after its front end, so a failure reads as, for example, .../HttpDownload.
INSTANTIATE_TEST_SUITE_P(FrontEnds, TransportRules, testing::ValuesIn(kFrontEnds),
                         [](const testing::TestParamInfo<FrontEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vkr
