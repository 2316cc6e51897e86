/*
 * Tests InetTransfer's HTTP and FTP downloads against the suite's shared local servers, which
 * serve the same 30000-byte pattern at two paths. Each fixture test downloads into its own
 * temporary folder and records every progress callback in calls_, so tests can check totals,
 * per-chunk sizes and counts. The tests cover fresh downloads, resumes from an offset,
 * cancellation, thrown callbacks and server failures. After each one they check that the target
 * holds either the full content or its previous bytes, and that no stray file is left in the
 * folder. Other tests check the exact request header block and how FTP URLs split into host, port
 * and path.
 */
#include "update/InetTransfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/common/FreePort.h"
#include "tests/common/RecordingServer.h"
#include "tests/common/TempDir.h"
#include "tests/common/TextFiles.h"
#include "tests/common/UpdateServersSuite.h"

namespace vkr {
namespace {

// One recorded progress call: total is the announced size, received the bytes now in the file,
// receivedThisRun only those fetched by this call.
struct ProgressCall {
    int64_t total, received, elapsedMs, receivedThisRun;
};

// Builds deterministic content of lowercase letters that changes with position, so a chunk written
// at the wrong offset shows as a difference; i=0 gives 'a', i=1 gives 'h', i=251 gives 'q'.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// Compares without printing megabytes of file content on a mismatch.
testing::AssertionResult Holds(const std::filesystem::path& path, const std::string& expected) {
    const std::string actual = test::ReadText(path);
    if (actual == expected) return testing::AssertionSuccess();
    size_t firstDifference = 0;
    // Walks both strings to the first unequal byte, stopping at the shorter length so that a pure
    // truncation reports its length as the difference.
    while (firstDifference < actual.size() && firstDifference < expected.size() &&
           actual[firstDifference] == expected[firstDifference])
        ++firstDifference;
    return testing::AssertionFailure() << path << " holds " << actual.size() << " bytes, expected " << expected.size()
                                       << "; first difference at " << firstDifference;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class InetTransferTest : public test::UpdateServersSuite {
protected:
    // Writes the served files once for the whole suite; b.jar sits under pub/ for the FTP path
    // test.
    static void SetUpTestSuite() {
        UpdateServersSuite::SetUpTestSuite();
        servers_->WriteFile("files/a.bin", kContent);
        servers_->WriteFile("files/pub/b.jar", kContent);
    }
    // Stops a test early when the shared servers failed to start, rather than reporting every
    // download as failed.
    void SetUp() override { ASSERT_TRUE(servers_->ready()); }

    std::filesystem::path Target() const { return local_.path() / "a.bin"; }
    // Every name in the local folder: a leftover temporary file shows here.
    std::vector<std::string> LocalNames() const {
        std::vector<std::string> names;
        // Lists every entry in the folder, so a temporary or partial file left beside the target
        // makes the comparison fail.
        for (const auto& entry : std::filesystem::directory_iterator(local_.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    TransferProgress Recorder() {
        // Captures this so each call appends to the fixture's calls_; the returned callback must
        // not outlive the fixture.
        return [this](int64_t total, int64_t received, int64_t elapsed, int64_t thisRun) {
            calls_.push_back({total, received, elapsed, thisRun});
        };
    }

    // 30000 bytes is larger than one 10240-byte chunk, which forces several progress calls.
    static inline const std::string kContent = Pattern(30000);
    test::TempDir local_;
    InetTransfer transfer_;
    std::vector<ProgressCall> calls_;
};

TEST_F(InetTransferTest, FreshDownloadReplacesExistingFile) {
    // The old file is longer than the new content, so appending to it or writing over it in place
    // would leave trailing 'x' bytes.
    WriteFile(Target(), std::string(50000, 'x'));
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin"), Target(), Recorder()), InetTransfer::kFinished);
    EXPECT_TRUE(Holds(Target(), kContent));
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(transfer_.url(), servers_->FileUrl("a.bin"));
    // 30000 bytes in chunks of at most 10240 need at least ceil(30000/10240) = 3 calls.
    ASSERT_GE(calls_.size(), 3u);
    int64_t previous = 0;
    for (const ProgressCall& call : calls_) {
        EXPECT_EQ(call.total, 30000);
        EXPECT_LE(call.received - previous, 10240);
        // On a fresh download nothing came before this run, so both counters agree.
        EXPECT_EQ(call.received, call.receivedThisRun);
        EXPECT_GT(call.elapsedMs, 0);
        previous = call.received;
    }
    EXPECT_EQ(calls_.back().received, 30000);
}

TEST_F(InetTransferTest, ResumeAppendsFromTheFilesRealSize) {
    WriteFile(Target(), kContent.substr(0, 1000));
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin"), Target(), Recorder(), 1000), InetTransfer::kFinished);
    EXPECT_TRUE(Holds(Target(), kContent));
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.front().total, 30000);
    EXPECT_GT(calls_.front().received, 1000);
    // The 1000 bytes already in the file are counted in received but not in receivedThisRun.
    EXPECT_EQ(calls_.front().received - 1000, calls_.front().receivedThisRun);
    // The recorded request headers must carry the range that starts at the file's current size.
    EXPECT_EQ(servers_->Requests().back()["headers"].dump().find("\"Range\",\"bytes=1000-\"") != std::string::npos,
              true);
}

TEST_F(InetTransferTest, ResumeNeverStoresAPartTwice) {
    // Offset 0 over a file that already holds 1000 bytes continues after them.
    WriteFile(Target(), kContent.substr(0, 1000));
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin"), Target(), {}, 0), InetTransfer::kFinished);
    EXPECT_TRUE(Holds(Target(), kContent));

    // A server that ignores the range sends everything: the file is rewritten, not appended to.
    WriteFile(Target(), kContent.substr(0, 1000));
    // The norange query makes the server ignore Range and answer with the whole file, which must
    // then replace the 1000 bytes rather than follow them.
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin?norange=1"), Target(), Recorder(), 1000),
              InetTransfer::kFinished);
    EXPECT_TRUE(Holds(Target(), kContent));
    EXPECT_EQ(calls_.back().total, 30000);
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"a.bin"});
}

// With the nolength query the server sends no Content-Length, so total stays at the offset, 0
// here, while received still reaches 30000.
TEST_F(InetTransferTest, NoContentLengthGivesTotalOfTheOffset) {
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin?nolength=1"), Target(), Recorder()),
              InetTransfer::kFinished);
    EXPECT_TRUE(Holds(Target(), kContent));
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.back().total, 0);
    EXPECT_EQ(calls_.back().received, 30000);
}

struct FailureCase {
    const char* name;
    std::string nameAndQuery;  // on the file host; "" for a closed port
    int result;
};

class InetTransferFailure : public InetTransferTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(InetTransferFailure, LeavesTheTargetAsItWas) {
    const FailureCase& c = GetParam();
    // An empty nameAndQuery targets a port with no listener, so the connection itself is refused.
    const std::string url = c.nameAndQuery.empty()
                                ? "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/files/a.bin"
                                : servers_->FileUrl(c.nameAndQuery);
    // Without a previous file none is made.
    EXPECT_EQ(transfer_.HttpDownload(url, Target()), c.result);
    // A failed download with no earlier file must leave the folder empty, with no partial or
    // temporary file.
    EXPECT_TRUE(LocalNames().empty());
    WriteFile(Target(), "previous version");
    // The same failure with an existing file must keep its bytes untouched.
    EXPECT_EQ(transfer_.HttpDownload(url, Target()), c.result);
    EXPECT_TRUE(Holds(Target(), "previous version"));
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"a.bin"});
}

// Each case is named by its first field; dropping the connection after 15000 bytes is a read
// failure, not a URL failure.
INSTANTIATE_TEST_SUITE_P(Cases, InetTransferFailure,
                         testing::Values(FailureCase{"NotFound", "missing.bin", InetTransfer::kUrlFailed},
                                         FailureCase{"Refused", "", InetTransfer::kUrlFailed},
                                         FailureCase{"DroppedMidFile", "a.bin?drop=15000", InetTransfer::kReadFailed}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The parent folder does not exist, so the target cannot be opened and the result is a local file
// failure.
TEST_F(InetTransferTest, UnwritableTargetIsALocalFileFailure) {
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin"), local_.path() / "no-such-folder" / "a.bin"),
              InetTransfer::kLocalFileFailed);
}

TEST_F(InetTransferTest, CancelStopsBetweenChunks) {
    WriteFile(Target(), "previous version");
    int calls = 0;
    auto cancelAfterFirst = [&](int64_t, int64_t, int64_t, int64_t) {
        // Cancelling from inside the first callback must end the transfer before any further chunk
        // is reported.
        if (++calls == 1) transfer_.Cancel();
    };
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin"), Target(), cancelAfterFirst), InetTransfer::kCancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Holds(Target(), "previous version"));
    // The next transfer starts uncancelled.
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin"), Target()), InetTransfer::kFinished);
}

// A Mirai run under another account must be able to read what was downloaded.
TEST_F(InetTransferTest, NewFilesGetTheUsualPermissions) {
    namespace fs = std::filesystem;
    struct Case {
        mode_t umask;
        fs::perms expected;
    } cases[] = {{022, fs::perms(0644)}, {002, fs::perms(0664)}, {077, fs::perms(0600)}};
    for (const auto& c : cases) {
        // The umask is process-wide, so it is restored right after both downloads and before any
        // expectation can return early.
        const mode_t previous = ::umask(c.umask);
        const fs::path fresh = local_.path() / "fresh.bin";
        const fs::path resumed = local_.path() / "resumed.bin";
        const int freshResult = transfer_.HttpDownload(servers_->FileUrl("a.bin"), fresh);
        // Passing offset 0 takes the resume path; files made by a resume must get the same
        // permissions.
        const int resumedResult = transfer_.HttpDownload(servers_->FileUrl("a.bin"), resumed, {}, 0);
        ::umask(previous);
        EXPECT_EQ(freshResult, InetTransfer::kFinished);
        EXPECT_EQ(resumedResult, InetTransfer::kFinished);
        EXPECT_EQ(fs::status(fresh).permissions(), c.expected) << std::oct << c.umask;
        EXPECT_EQ(fs::status(resumed).permissions(), c.expected) << std::oct << c.umask;
        fs::remove(fresh);
        fs::remove(resumed);
    }
}

TEST_F(InetTransferTest, AnExceptionFromTheProgressCallbackFailsTheTransferCleanly) {
    WriteFile(Target(), "previous version");
    // The callback throws on its first call; the transfer must turn that into a result code and
    // not let the exception out.
    auto throwing = [](int64_t, int64_t, int64_t, int64_t) { throw std::runtime_error("view gone"); };
    EXPECT_EQ(transfer_.HttpDownload(servers_->FileUrl("a.bin"), Target(), throwing), InetTransfer::kReadFailed);
    EXPECT_TRUE(Holds(Target(), "previous version"));
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"a.bin"});
}

// "取消" must stop a redirect loop, which never delivers a chunk.
TEST(InetTransferRequest, CancelStopsBetweenRedirects) {
    InetTransfer transfer;
    std::atomic<size_t> seen = 0;
    test::RecordingServer loop([&](const std::string&) {
        // The third request cancels, so the redirect loop ends after exactly three requests.
        if (++seen == 3) transfer.Cancel();
        return test::RecordingServer::Answer("302 Found", "Location: /again\r\n", "");
    });
    test::TempDir local;
    EXPECT_EQ(transfer.HttpDownload(loop.Url("/start"), local.path() / "f"), InetTransfer::kCancelled);
    EXPECT_EQ(loop.Requests().size(), 3u);
    // The cancelled transfer never received a body, so no file may exist in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(local.path()));
}

TEST(InetTransferRequest, HeaderBlockAndRangeLine) {
    test::RecordingServer server([](const std::string&) {
        return std::string(
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 3-5/6\r\nContent-Length: 3\r\n\r\ndef");
    });
    test::TempDir local;
    WriteFile(local.path() / "f", "abc");
    InetTransfer transfer;
    EXPECT_EQ(transfer.HttpDownload(server.Url("/f"), local.path() / "f", {}, 3), InetTransfer::kFinished);
    EXPECT_EQ(test::ReadText(local.path() / "f"), "abcdef");
    // Fixes the exact header block sent after Host, including its order and the Range line with no
    // space after the colon.
    EXPECT_EQ(test::HeaderBlockAfterHost(server.LastRequest()),
              "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
              "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)\r\n"
              "Range:bytes=3-");
}

struct FtpSplitCase {
    std::string url;
    std::string host;
    int port;
    std::string remotePath;
};

class FtpUrlSplit : public testing::TestWithParam<FtpSplitCase> {};

TEST_P(FtpUrlSplit, HostPortAndRemotePath) {
    const FtpUrlParts parts = SplitFtpUrl(GetParam().url);
    EXPECT_EQ(parts.host, GetParam().host);
    EXPECT_EQ(parts.port, GetParam().port);
    EXPECT_EQ(parts.remotePath, GetParam().remotePath);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtpUrlSplit,
    testing::Values(FtpSplitCase{"ftp://files.example/pub/a.jar", "files.example", 21, "/pub/a.jar"},
                    FtpSplitCase{"ftp://127.0.0.1:2121/a.jar", "127.0.0.1", 2121, "/a.jar"},
                    FtpSplitCase{"files.example:990/x/y/z.bin", "files.example", 990, "/x/y/z.bin"}));

TEST_F(InetTransferTest, FtpDefaultLoginAndExplicitPort) {
    const std::string url = "ftp://127.0.0.1:" + std::to_string(servers_->ftpPort()) + "/pub/b.jar";
    // The server knows the default login "Anonymous" / "Kaltin@" only.
    EXPECT_EQ(transfer_.FtpDownload(url, Target(), std::nullopt, std::nullopt, Recorder()), InetTransfer::kFinished);
    EXPECT_TRUE(Holds(Target(), kContent));
    EXPECT_EQ(calls_.back().total, 30000);
    // Explicit credentials are passed through instead of the default login.
    EXPECT_EQ(transfer_.FtpDownload(url, local_.path() / "c.jar", std::string("vkr"), std::string("secret")),
              InetTransfer::kFinished);
    EXPECT_TRUE(Holds(local_.path() / "c.jar", kContent));
}

TEST_F(InetTransferTest, FtpResumeAppendsTheRest) {
    const std::string url = "ftp://127.0.0.1:" + std::to_string(servers_->ftpPort()) + "/a.bin";
    WriteFile(Target(), kContent.substr(0, 1000));
    EXPECT_EQ(transfer_.FtpDownload(url, Target(), {}, {}, Recorder(), 1000), InetTransfer::kFinished);
    EXPECT_TRUE(Holds(Target(), kContent));
    EXPECT_EQ(calls_.front().total, 30000);
    EXPECT_GT(calls_.front().received, 1000);
}

TEST_F(InetTransferTest, FtpFailures) {
    const std::string base = "ftp://127.0.0.1:" + std::to_string(servers_->ftpPort());
    // Rejected credentials are reported the same way as a refused connection.
    EXPECT_EQ(transfer_.FtpDownload(base + "/a.bin", Target(), std::string("vkr"), std::string("wrong")),
              InetTransfer::kFtpConnectFailed);
    EXPECT_EQ(transfer_.FtpDownload(base + "/missing.bin", Target()), InetTransfer::kFtpFileNotFound);
    EXPECT_EQ(transfer_.FtpDownload("ftp://127.0.0.1:" + std::to_string(test::FreePort()) + "/a.bin", Target()),
              InetTransfer::kFtpConnectFailed);
    EXPECT_EQ(transfer_.FtpDownload(base + "/a.bin", local_.path() / "no-such-folder" / "a.bin"),
              InetTransfer::kFtpLocalFileFailed);
    // None of the failures may create a file in the folder.
    EXPECT_TRUE(LocalNames().empty());
}

}  // namespace
}  // namespace vkr
