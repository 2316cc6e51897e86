/*
 * Runs RefreshUpdateSource against the suite's local update servers. On success the list must be
 * stored converted to code page 936, with one message box and exactly two log lines. On each
 * failure case the previous list must stay in place, one box must start with the failure text, and
 * one ERROR line must name the cause. Each test gets a fresh run folder with MConfig and Log
 * inside, cleared server control files, and endpoints aimed at the suite's update host. A last
 * test checks that a command-line option beats the environment when endpoints are built.
 */
#include "update/UpdateSource.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tests/common/DayLog.h"
#include "tests/common/FakeServices.h"
#include "tests/common/FreePort.h"
#include "tests/common/RecordingServer.h"
#include "tests/common/TempDir.h"
#include "tests/common/UpdateServersSuite.h"
#include "tests/update/RecordingDownloadView.h"
#include "update/UpdateEndpoints.h"

namespace vkr {
namespace {

// A one-entry list in UTF-8 whose file name has non-ASCII bytes, so the stored copy shows whether
// conversion happened.
const std::string kUtf8List =
    "[Task]\r\n Number=1\r\n[1]\r\nDurl=https://x.cn/a\r\nDFiles=\xE6\x8F\x92\xE4\xBB\xB6.jar\r\n";

class UpdateSourceTest : public test::UpdateServersSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers_->ready());
        // Removing both control files first means a status or hang written by an earlier case
        // cannot carry over into this test.
        servers_->RemoveFile("source.status");
        servers_->RemoveFile("source.hang");
        std::filesystem::create_directory(run_.path() / "MConfig");
        std::filesystem::create_directory(run_.path() / "Log");
        endpoints_.updateHost = servers_->UpdateHost();
    }

    bool Refresh(int timeoutSeconds = 0) {
        // Passes nullptr as the fifth argument. Failure cases use a one-second timeout, so the
        // Hung case gives up quickly.
        return RefreshUpdateSource(dialogs_, log_, endpoints_, run_.path(), nullptr, timeoutSeconds);
    }
    std::filesystem::path ListPath() const { return run_.path() / "MConfig" / "source.vkr"; }

    test::TempDir run_;
    LogWriter log_{run_.path()};
    test::RecordingDialogs dialogs_;
    UpdateEndpoints endpoints_;
};

TEST_F(UpdateSourceTest, StoresTheListInCp936AndSaysSo) {
    servers_->WriteFile("source.txt", kUtf8List);
    EXPECT_TRUE(Refresh());
    EXPECT_EQ(ReadWholeFile(ListPath()), Utf8ToCp936(kUtf8List));
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].text,
              Utf8ToCp936("更新源成功，已成功更新至Velkorin最新源\r\n若有需要请在超级管理锁开启情况下启用第三方源"));
    EXPECT_EQ(dialogs_.Messages()[0].title, Utf8ToCp936("提示"));
    const auto lines = test::LogLines(run_.path());
    // Exactly two lines are allowed: a successful refresh writes nothing else to the log.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("#INFO#Carrying out Update"));
    EXPECT_TRUE(
        lines[1].ends_with("#NOTICE#" + Utf8ToCp936("Updating new information from：") + servers_->UpdateHost()));
}

TEST_F(UpdateSourceTest, UnrepresentableCharacterBecomesDefaultCharacter) {
    // Number=0 makes a valid list with no entries. The ';' line carries a character that code page
    // 936 cannot hold.
    servers_->WriteFile("source.txt", "[Task]\r\n Number=0\r\n;\xF0\x9F\x98\x80\r\n");
    EXPECT_TRUE(Refresh());
    EXPECT_EQ(ReadWholeFile(ListPath()), std::optional<std::string>("[Task]\r\n Number=0\r\n;?\r\n"));
}

struct RefreshFailure {
    const char* name;
    const char* reason;  // what the ERROR line and the box must name (UTF-8)
};

// Arrange maps a case name to one change of the servers or the environment; a name that matches no
// branch just serves the good list.
class UpdateSourceFailure : public UpdateSourceTest, public testing::WithParamInterface<RefreshFailure> {
protected:
    void Arrange(const std::string& name) {
        servers_->WriteFile("source.txt", kUtf8List);
        if (name == "ErrorStatus") servers_->WriteFile("source.status", "500");
        if (name == "EmptyAnswer") servers_->WriteFile("source.txt", "");
        if (name == "HtmlPageWith200") servers_->WriteFile("source.txt", "<html><body>Please log in</body></html>");
        // The list announces two entries but has only section [1], so the reported cause must name
        // the second entry.
        if (name == "MissingSection")
            servers_->WriteFile("source.txt", "[Task]\r\n Number=2\r\n[1]\r\nDurl=a\r\nDFiles=a.jar\r\n");
        if (name == "CountNotANumber") servers_->WriteFile("source.txt", "[Task]\r\n Number=lots\r\n");
        if (name == "MalformedDigest")
            servers_->WriteFile("source.txt", "[Task]\r\n Number=1\r\n[1]\r\nDurl=a\r\nDFiles=a.jar\r\nSha256=ABC\r\n");
        if (name == "Hung") servers_->WriteFile("source.hang", "5");
        // The test expects nothing to be listening on this port, which must give reason 711.
        if (name == "Unreachable") endpoints_.updateHost = "127.0.0.1:" + std::to_string(test::FreePort());
        // Without VKR_CA_BUNDLE the TLS connection must fail with the same 711 as an unreachable
        // host.
        if (name == "UntrustedCertificate") unsetenv("VKR_CA_BUNDLE");
    }
};

TEST_P(UpdateSourceFailure, KeepsTheOldListAndTellsTheUserWhy) {
    WriteWholeFile(ListPath(), "old list");
    Arrange(GetParam().name);
    EXPECT_FALSE(Refresh(/*timeoutSeconds=*/1));
    // Restored right after the refresh and before any ASSERT can end the test early, so later
    // tests keep the suite's CA bundle.
    setenv("VKR_CA_BUNDLE", servers_->caBundle().c_str(), 1);
    EXPECT_EQ(ReadWholeFile(ListPath()), std::optional<std::string>("old list"));
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_TRUE(dialogs_.Messages()[0].text.starts_with(Utf8ToCp936("更新源失败"))) << dialogs_.Messages()[0].text;
    const auto errors = test::LinesWith(test::LogLines(run_.path()), "#ERROR#");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(Utf8ToCp936(GetParam().reason)), std::string::npos) << errors[0];
    EXPECT_NE(dialogs_.Messages()[0].text.find(Utf8ToCp936(GetParam().reason)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateSourceFailure,
                         testing::Values(RefreshFailure{"ErrorStatus", "500"}, RefreshFailure{"EmptyAnswer", "空的源"},
                                         RefreshFailure{"HtmlPageWith200", "不是更新源列表"},
                                         RefreshFailure{"MissingSection", "缺少第2项"},
                                         RefreshFailure{"CountNotANumber", "Number 不是条目数"},
                                         RefreshFailure{"MalformedDigest", "Sha256"}, RefreshFailure{"Hung", "712"},
                                         RefreshFailure{"Unreachable", "711"},
                                         RefreshFailure{"UntrustedCertificate", "711"}),
                         [](const testing::TestParamInfo<RefreshFailure>& info) { return info.param.name; });

TEST_F(UpdateSourceTest, MissingConfigFolderIsReportedNotHidden) {
    servers_->WriteFile("source.txt", kUtf8List);
    // MConfig is still empty from SetUp, so remove deletes it; the list then has nowhere to be
    // written and the refresh must report the failure.
    std::filesystem::remove(run_.path() / "MConfig");
    EXPECT_FALSE(Refresh());
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_TRUE(dialogs_.Messages()[0].text.starts_with(Utf8ToCp936("更新源失败")));
}

TEST(UpdateEndpoints, CommandLineOverridesEnvironment) {
    setenv("VKR_UPDATE_HOST", "env.example:1", 1);
    setenv("VKR_RESOLVER_HOST", "env-resolver.example", 1);
    // argv[0] and the unrelated option must be skipped. Only the resolver host comes from the
    // command line, so the update host still comes from the environment.
    const char* argv[] = {"velkorin", "--other", "--resolver-host=cli.example:8443"};
    const UpdateEndpoints endpoints = UpdateEndpoints::FromCommandLine(3, argv);
    // The variables are unset before the checks, which proves the endpoints keep the values read
    // at construction.
    unsetenv("VKR_UPDATE_HOST");
    unsetenv("VKR_RESOLVER_HOST");
    EXPECT_EQ(endpoints.SourceListUrl(), "https://env.example:1/vkr/source.txt");
    // The target URL is appended after url= exactly as given, space included.
    EXPECT_EQ(endpoints.ResolveUrl("https://x.cn/a b"), "https://cli.example:8443/api-lanzou_jx?url=https://x.cn/a b");
}

}  // namespace
}  // namespace vkr
