/*
 * End-to-end tests of DownloadRun against the suite's local update servers. Each test publishes a
 * task list into MConfig/source.vkr, and resolve.json maps each share link to the answer the
 * resolution service gives. It then runs a DownloadRun wired to a recording view, dialogs and
 * event pump. Assertions cover where files land, what the view and dialogs show, which requests
 * the servers logged and the log's #ERROR# lines. Cancellation goes through the pump's onServe
 * hook, so Cancel is called from inside event serving, as a window click would be. The last tables
 * check the static file-name and progress-text helpers.
 */
#include "update/DownloadRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tests/common/DayLog.h"
#include "tests/common/FakeServices.h"
#include "tests/common/TempDir.h"
#include "tests/common/UpdateServersSuite.h"
#include "tests/update/RecordingDownloadView.h"
#include "update/FileDigest.h"

namespace vkr {
namespace {

// One task-list entry as published: link and fileName become Durl and DFiles, answer is stored
// under link in resolve.json, and a non-empty sha256 adds a Sha256 line.
struct Entry {
    std::string link;       // Durl (UTF-8 here, stored as CP936)
    std::string fileName;   // DFiles (UTF-8 here, stored as CP936)
    nlohmann::json answer;  // what the resolution service says for link
    std::string sha256;     // published digest; "" publishes none
};

// Each entry has its own body, over 20000 bytes long, long enough for the drop=5000 case to leave
// a partial file behind.
std::string FileBody(int entry) { return "content of entry " + std::to_string(entry) + std::string(20000, 'x'); }

class DownloadRunTest : public test::UpdateServersSuite {
protected:
    // The five bodies are written once per suite; the resolve answers built below point at them
    // through the {files} prefix.
    static void SetUpTestSuite() {
        UpdateServersSuite::SetUpTestSuite();
        for (int i = 1; i <= 5; ++i) servers_->WriteFile("files/f" + std::to_string(i) + ".jar", FileBody(i));
    }
    // Each test gets a fresh run directory with MConfig for the list and Log for the day logs.
    // Removing requests.log and resolve.hang keeps one test's request records and hanging resolver
    // out of the next.
    void SetUp() override {
        ASSERT_TRUE(servers_->ready());
        for (const char* folder : {"MConfig", "Log"}) std::filesystem::create_directory(run_.path() / folder);
        // Resolution goes to the suite's update host unless a test overrides it, as the
        // unreachable-service test does.
        endpoints_.resolverHost = servers_->UpdateHost();
        servers_->RemoveFile("requests.log");
        servers_->RemoveFile("resolve.hang");
    }

    // Five entries resolving to f1..f5.jar; code 200 as a number for odd entries, as text for even ones.
    static std::vector<Entry> FiveEntries() {
        // Every share link carries a blank in its pwd query, which the request-line test expects
        // to reach the service as %20.
        std::vector<Entry> entries;
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            nlohmann::json answer = {{"dow", "{files}/files/f" + n + ".jar"}, {"msg", "ok"}};
            answer["code"] = i % 2 ? nlohmann::json(200) : nlohmann::json("200");
            // The last entry's local name is Chinese: stored as CP936, written under its UTF-8 name.
            entries.push_back(
                {"https://www.lanzoux.com/i" + n + "?pwd=a b", i == 5 ? "第五个.jar" : "f" + n + ".jar", answer, ""});
        }
        return entries;
    }

    void Publish(const std::vector<Entry>& entries) {
        // The list is CRLF text: a [Task] section whose Number is the entry count, then sections
        // [1] to [n]. For five entries Number=5.
        std::string list = "[Task]\r\n Number=" + std::to_string(entries.size()) + "\r\n";
        nlohmann::json table = nlohmann::json::object();
        for (size_t i = 0; i < entries.size(); ++i) {
            list += std::string("[") + std::to_string(i + 1) + "]\r\nDurl=" + entries[i].link +
                    "\r\nDFiles=" + entries[i].fileName + "\r\n";
            if (!entries[i].sha256.empty()) list += "Sha256=" + entries[i].sha256 + "\r\n";
            table[entries[i].link] = entries[i].answer;
        }
        // The whole list, Chinese names included, is stored as CP936, while the answer table stays
        // UTF-8 JSON.
        WriteWholeFile(run_.path() / "MConfig" / "source.vkr", Utf8ToCp936(list));
        servers_->WriteFile("resolve.json", table.dump());
    }

    // A fresh DownloadRun per call, so a second Run in one test sees only what the first left on
    // disk.
    DownloadOutcome Run() {
        DownloadRun run(view_, dialogs_, pump_, log_, endpoints_, run_.path());
        return run.Run();
    }
    // A run that "取消" is clicked on as soon as cancelNow holds while events are served.
    DownloadOutcome RunCancelledWhen(const std::function<bool()>& cancelNow) {
        DownloadRun run(view_, dialogs_, pump_, log_, endpoints_, run_.path());
        // The predicate is asked each time DownloadRun yields to the event pump, so cancellation
        // lands exactly at those yield points.
        pump_.onServe = [&] {
            if (cancelNow()) run.Cancel();
        };
        const DownloadOutcome outcome = run.Run();
        // Once Run has returned after a cancel, the run must no longer report itself running.
        EXPECT_FALSE(run.running());
        return outcome;
    }

    std::optional<std::string> Stored(const std::string& folder, const std::string& name) const {
        return ReadWholeFile(run_.path() / folder / name);
    }
    // Only log lines carrying the #ERROR# level marker count as errors.
    std::vector<std::string> ErrorLines() const { return test::LinesWith(test::LogLines(run_.path()), "#ERROR#"); }

    // The five entries with the digests of the files the host serves.
    static std::vector<Entry> FiveEntriesWithDigests() {
        // Digests are computed from the very files the server serves, so every unaltered download
        // verifies.
        auto entries = FiveEntries();
        for (int i = 1; i <= 5; ++i)
            entries[i - 1].sha256 =
                *Sha256OfFile(serverRoot_->path() / "files" / (std::string("f") + std::to_string(i) + ".jar"));
        return entries;
    }
    // The log also holds {"abandoned": path} records, which have neither a request line nor headers.
    static std::vector<std::string> RequestLines(const std::string& prefix) {
        // A record without requestline yields "", which matches only an empty prefix, so abandoned
        // records are skipped.
        std::vector<std::string> lines;
        for (const auto& request : servers_->Requests())
            if (std::string line = request.value("requestline", ""); line.starts_with(prefix)) lines.push_back(line);
        return lines;
    }
    static std::string HeaderOfLastRequest(const std::string& name) {
        // Every request is scanned in order and the last match wins, so the value comes from the
        // latest request that carried the header, not necessarily the last request; it is "" when
        // none did.
        std::string value;
        for (const auto& request : servers_->Requests())
            for (const auto& header : request.value("headers", nlohmann::json::array()))
                if (header[0] == name) value = header[1];
        return value;
    }

    // run_ is declared before log_, which is built from its path, because members are constructed
    // in declaration order.
    test::TempDir run_;
    LogWriter log_{run_.path()};
    test::RecordingDialogs dialogs_;
    test::CountingPump pump_;
    test::RecordingView view_;
    UpdateEndpoints endpoints_;
};

// Entry 4 lands in plugins and every other entry in libs, with no copy in the other folder. The
// view shows the queue 1/5 to 5/5 and the CP936 form of the Chinese name. One completion dialog
// appears, the window closes once and no error is logged.
TEST_F(DownloadRunTest, FiveEntriesLandInLibsAndEntryFourInPlugins) {
    const auto entries = FiveEntries();
    Publish(entries);
    EXPECT_EQ(Run(), DownloadOutcome::Completed);
    for (int i = 1; i <= 5; ++i) {
        const std::string name = entries[i - 1].fileName;
        EXPECT_EQ(Stored(i == 4 ? "plugins" : "libs", name), std::optional<std::string>(FileBody(i))) << name;
        EXPECT_EQ(Stored(i == 4 ? "libs" : "plugins", name), std::nullopt) << name;
    }
    EXPECT_EQ(view_.queue, (std::vector<std::string>{"1/5", "2/5", "3/5", "4/5", "5/5"}));
    EXPECT_EQ(view_.fileNames.size(), 5u);
    EXPECT_EQ(view_.fileNames.back(), Utf8ToCp936("第五个.jar"));
    EXPECT_EQ(view_.progress.back(), "100.00%");
    EXPECT_EQ(view_.status, Utf8ToCp936("已完成"));
    EXPECT_EQ(view_.closed, 1);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].text, Utf8ToCp936("自动更新完成！"));
    EXPECT_EQ(dialogs_.Messages()[0].title, Utf8ToCp936("信息"));
    EXPECT_TRUE(ErrorLines().empty());
    // The window was kept responsive during the downloads.
    EXPECT_GE(pump_.Calls(), static_cast<int>(view_.progress.size()));
}

TEST_F(DownloadRunTest, LabelsFollowTheEntryBeingProcessed) {
    Publish(FiveEntries());
    Run();
    // Every progress update of entry 2's download happened while the queue read 2/5.
    bool sawEntryTwo = false;
    for (size_t i = 0; i < view_.progress.size(); ++i) {
        if (view_.queueAtProgress[i] != "2/5") continue;
        sawEntryTwo = true;
        EXPECT_TRUE(view_.progress[i].ends_with("%"));
    }
    EXPECT_TRUE(sawEntryTwo);
}

TEST_F(DownloadRunTest, ShareLinkReachesTheServiceAsStored) {
    Publish(FiveEntries());
    Run();
    // One resolution request per entry, five in all, each carrying its share link in the url
    // parameter.
    const std::vector<std::string> asked = RequestLines("GET /api-lanzou_jx?url=");
    ASSERT_EQ(asked.size(), 5u);
    // Only the blank, which a request line cannot carry, is encoded.
    EXPECT_EQ(asked[0], "GET /api-lanzou_jx?url=https://www.lanzoux.com/i1?pwd=a%20b HTTP/1.1");
}

TEST_F(DownloadRunTest, ResolutionFailureAtEntryThreeStopsTheRun) {
    auto entries = FiveEntries();
    // Any code other than 200 from the resolver counts as a failed resolution, and its msg is
    // carried into the log and the dialog.
    entries[2].answer = {{"code", 201}, {"msg", "链接已失效"}};
    Publish(entries);
    // A resolution failure ends the whole run: entries 1 and 2 are already stored, entries 3 to 5
    // are never fetched, one error is logged, and the window stays open.
    EXPECT_EQ(Run(), DownloadOutcome::ResolutionFailed);
    EXPECT_TRUE(Stored("libs", "f1.jar").has_value());
    EXPECT_TRUE(Stored("libs", "f2.jar").has_value());
    EXPECT_FALSE(Stored("libs", "f3.jar").has_value());
    EXPECT_FALSE(Stored("plugins", "f4.jar").has_value());
    EXPECT_FALSE(Stored("libs", "第五个.jar").has_value());
    const auto errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].ends_with(Utf8ToCp936("#ERROR#更新失败，错误代码：201\r\n链接已失效"))) << errors[0];
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_TRUE(dialogs_.Messages()[0].text.starts_with(Utf8ToCp936("未知错误，详情请看查Log文件")));
    EXPECT_NE(dialogs_.Messages()[0].text.find(Utf8ToCp936("3 (f3.jar)：解析失败：201 链接已失效")), std::string::npos)
        << dialogs_.Messages()[0].text;
    EXPECT_EQ(dialogs_.Messages()[0].title, Utf8ToCp936("信息："));
    EXPECT_EQ(view_.closed, 0);
    EXPECT_NE(view_.status, Utf8ToCp936("已完成"));
}

TEST_F(DownloadRunTest, UnreachableServiceIsAResolutionFailure) {
    Publish(FiveEntries());
    // Port 1 on loopback has no listener, so resolving fails without any answer and still counts
    // as a resolution failure rather than a download failure.
    endpoints_.resolverHost = "127.0.0.1:1";
    EXPECT_EQ(Run(), DownloadOutcome::ResolutionFailed);
    EXPECT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(dialogs_.Messages().size(), 1u);
}

TEST_F(DownloadRunTest, FailedDownloadIsLoggedAndNamedAtTheEnd) {
    auto entries = FiveEntries();
    // The missing file gives HTTP 404. A failed download only skips its own entry: the others are
    // stored, the final dialog names entry 2 with its status, and the status reads one failure out
    // of five.
    entries[1].answer["dow"] = "{files}/files/missing.jar";
    Publish(entries);
    EXPECT_EQ(Run(), DownloadOutcome::SomeFailed);
    for (const char* name : {"f1.jar", "f3.jar", "第五个.jar"}) EXPECT_TRUE(Stored("libs", name).has_value()) << name;
    EXPECT_FALSE(Stored("libs", "f2.jar").has_value());
    const auto errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("f2.jar"), std::string::npos);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_NE(dialogs_.Messages()[0].text.find("\r\n2 (f2.jar" + Utf8ToCp936(")：服务器拒绝了请求（HTTP 404）")),
              std::string::npos)
        << dialogs_.Messages()[0].text;
    EXPECT_EQ(dialogs_.Messages()[0].text.find(Utf8ToCp936("自动更新完成")), std::string::npos);
    EXPECT_EQ(view_.closed, 0);
    EXPECT_EQ(view_.status, Utf8ToCp936("部分失败（1/5）"));
}

TEST_F(DownloadRunTest, NamesThatLeaveTheirFolderAreRefused) {
    auto entries = FiveEntries();
    // Escapes written with either separator are refused per entry. Entries 1 and 4 fail, nothing
    // is written outside the run directory, and the other entries are still stored.
    entries[0].fileName = "..\\..\\escaped.jar";
    entries[3].fileName = "../escaped.jar";
    Publish(entries);
    EXPECT_EQ(Run(), DownloadOutcome::SomeFailed);
    EXPECT_FALSE(std::filesystem::exists(run_.path() / "escaped.jar"));
    EXPECT_FALSE(std::filesystem::exists(run_.path().parent_path() / "escaped.jar"));
    EXPECT_EQ(ErrorLines().size(), 2u);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_NE(dialogs_.Messages()[0].text.find("\r\n1 (..\\..\\escaped.jar" + Utf8ToCp936(")：文件名不安全")),
              std::string::npos);
    EXPECT_NE(dialogs_.Messages()[0].text.find("\r\n4 (../escaped.jar" + Utf8ToCp936(")：文件名不安全")),
              std::string::npos);
    EXPECT_TRUE(Stored("libs", "f2.jar").has_value());
}

TEST_F(DownloadRunTest, ExistingFileIsReplacedNotAppended) {
    // An older file under the same name is overwritten with the new body, not extended.
    std::filesystem::create_directory(run_.path() / "libs");
    WriteWholeFile(run_.path() / "libs" / "f1.jar", "an older version");
    Publish(FiveEntries());
    EXPECT_EQ(Run(), DownloadOutcome::Completed);
    EXPECT_EQ(Stored("libs", "f1.jar"), std::optional<std::string>(FileBody(1)));
}

TEST_F(DownloadRunTest, NoEntriesDoesNothing) {
    // A missing list and a non-numeric Number both mean there is no work: no dialog, no queue
    // text, and libs is never created.
    EXPECT_EQ(Run(), DownloadOutcome::NothingToDo);  // no list at all
    WriteWholeFile(run_.path() / "MConfig" / "source.vkr", "[Task]\r\n Number=x\r\n");
    EXPECT_EQ(Run(), DownloadOutcome::NothingToDo);
    EXPECT_TRUE(dialogs_.Messages().empty());
    EXPECT_TRUE(view_.queue.empty());
    EXPECT_FALSE(std::filesystem::exists(run_.path() / "libs"));
}

TEST_F(DownloadRunTest, CancelFromTheWindowStopsBetweenChunks) {
    auto entries = FiveEntries();
    // The slowed first download spans several event servings, so the predicate fires mid-file,
    // once progress has moved past 00.00%.
    entries[0].answer["dow"] = "{files}/files/f1.jar?slow=1";
    Publish(entries);
    // The "取消" click arrives while events are served during the first download.
    EXPECT_EQ(RunCancelledWhen([&] { return !view_.progress.empty() && view_.progress.back() != "00.00%"; }),
              DownloadOutcome::Cancelled);
    // The cancel stops the run before entry 2 is queued, leaves no f1.jar, still shows one dialog
    // and does not close the window.
    EXPECT_EQ(view_.queue, std::vector<std::string>{"1/5"});
    EXPECT_FALSE(Stored("libs", "f1.jar").has_value());
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(view_.closed, 0);
}

TEST_F(DownloadRunTest, SecondRunSkipsFilesAlreadyInPlace) {
    // The first run stores five files whose digests match. The second finds each in place with a
    // matching digest, so it neither resolves nor downloads, and it reports the already-current
    // text five times in the view and as #INFO# lines.
    Publish(FiveEntriesWithDigests());
    ASSERT_EQ(Run(), DownloadOutcome::Completed);
    servers_->RemoveFile("requests.log");
    // Resetting the view makes the progress count cover the second run only; the log is not reset,
    // and each file's #INFO# line is written in that run.
    view_ = {};
    EXPECT_EQ(Run(), DownloadOutcome::Completed);
    EXPECT_TRUE(RequestLines("GET /files/").empty());  // no file body asked for again
    EXPECT_TRUE(RequestLines("GET /api-lanzou_jx").empty());
    EXPECT_EQ(std::count(view_.progress.begin(), view_.progress.end(), Utf8ToCp936("已是最新")), 5);
    EXPECT_EQ(test::LinesWith(test::LogLines(run_.path()), Utf8ToCp936("#INFO#已是最新")).size(), 5u);
}

TEST_F(DownloadRunTest, DigestMismatchIsDiscardedAndReported) {
    auto entries = FiveEntriesWithDigests();
    // A digest that differs from the served file's makes entry 2 fail verification.
    entries[1].sha256 = std::string(64, 'a');
    std::filesystem::create_directory(run_.path() / "libs");
    WriteWholeFile(run_.path() / "libs" / "f2.jar", "the version in use");
    Publish(entries);
    EXPECT_EQ(Run(), DownloadOutcome::SomeFailed);
    // The failed download does not touch the file in use, and its .part file is removed instead of
    // kept for resuming.
    EXPECT_EQ(Stored("libs", "f2.jar"), std::optional<std::string>("the version in use"));
    EXPECT_FALSE(Stored("libs", "f2.jar.part").has_value());
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_NE(dialogs_.Messages()[0].text.find(Utf8ToCp936("2 (f2.jar)：校验值不符")), std::string::npos)
        << dialogs_.Messages()[0].text;
    EXPECT_EQ(view_.status, Utf8ToCp936("部分失败（1/5）"));
}

TEST_F(DownloadRunTest, DroppedDownloadIsContinuedByTheNextRunThenVerified) {
    auto entries = FiveEntriesWithDigests();
    // drop=5000 makes the transfer end after 5000 bytes, which stay in f1.jar.part, as the size
    // check shows, and the entry fails.
    entries[0].answer["dow"] = "{files}/files/f1.jar?drop=5000";
    Publish(entries);
    EXPECT_EQ(Run(), DownloadOutcome::SomeFailed);
    EXPECT_FALSE(Stored("libs", "f1.jar").has_value());
    EXPECT_EQ(Stored("libs", "f1.jar.part").value_or("").size(), 5000u);

    // The second run resumes from the part file: exactly one request for f1.jar, whose Range
    // header starts at byte 5000. Only after the joined file matches the published digest does
    // f1.jar appear and the part file go away.
    entries[0].answer["dow"] = "{files}/files/f1.jar";
    Publish(entries);
    servers_->RemoveFile("requests.log");
    dialogs_.Messages().clear();
    EXPECT_EQ(Run(), DownloadOutcome::Completed);
    EXPECT_EQ(RequestLines("GET /files/f1.jar"), std::vector<std::string>{"GET /files/f1.jar HTTP/1.1"});
    EXPECT_EQ(HeaderOfLastRequest("Range"), "bytes=5000-");
    EXPECT_EQ(Stored("libs", "f1.jar"), std::optional<std::string>(FileBody(1)));
    EXPECT_FALSE(Stored("libs", "f1.jar.part").has_value());
}

// The resolver never answers in time: "取消" ends the wait, and the service
// sees the request abandoned instead of answered.
TEST_F(DownloadRunTest, CancelDuringResolutionAbandonsTheRequest) {
    Publish(FiveEntries());
    // The predicate fires once the single resolution request is logged, while the run is still
    // waiting for the hanging answer.
    servers_->WriteFile("resolve.hang", "30");
    EXPECT_EQ(RunCancelledWhen([] { return RequestLines("GET /api-lanzou_jx").size() == 1; }),
              DownloadOutcome::Cancelled);
    bool abandoned = false;
    // The server records the abandonment some time after the client goes away, so this polls up to
    // 100 times at 50 ms, about five seconds.
    for (int wait = 0; wait < 100 && !abandoned; ++wait) {
        for (const auto& request : servers_->Requests()) abandoned = abandoned || request.contains("abandoned");
        if (!abandoned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(Stored("libs", "f1.jar").has_value());
    EXPECT_EQ(view_.status, Utf8ToCp936("已取消"));
}

// A direct link that redirects forever: "取消" stops it between redirects,
// long before the redirect cap would.
TEST_F(DownloadRunTest, CancelDuringARedirectLoopStopsIt) {
    auto entries = FiveEntries();
    entries[0].answer["dow"] = "{files}/files/f1.jar?loop=1";
    Publish(entries);
    // Cancelling after the second looping request, and seeing fewer than six requests, shows the
    // loop stopped at the cancel.
    EXPECT_EQ(RunCancelledWhen([] { return RequestLines("GET /files/f1.jar?loop=1").size() >= 2; }),
              DownloadOutcome::Cancelled);
    EXPECT_LT(RequestLines("GET /files/f1.jar?loop=1").size(), 6u);
    EXPECT_EQ(view_.queue, std::vector<std::string>{"1/5"});
}

struct NameCase {
    std::string name;
    bool safe;
};

class SafeFileName : public testing::TestWithParam<NameCase> {};

// Accepted names are relative and stay inside the folder; a backslash subfolder and ".." inside a
// name are allowed. Refused are: an empty name, ".." as a path component with either separator, a
// leading separator, a drive letter with or without a separator, and a trailing separator.
TEST_P(SafeFileName, StaysInsideItsFolder) { EXPECT_EQ(DownloadRun::IsSafeFileName(GetParam().name), GetParam().safe); }

INSTANTIATE_TEST_SUITE_P(Table, SafeFileName,
                         testing::Values(NameCase{"mirai-core-all-2.6.4.jar", true}, NameCase{"a..b.jar", true},
                                         NameCase{"sub\\x.jar", true}, NameCase{"", false},
                                         NameCase{"..\\..\\x", false}, NameCase{"../x", false},
                                         NameCase{"a/../../x", false}, NameCase{"..", false},
                                         NameCase{"/etc/passwd", false}, NameCase{"\\x", false},
                                         NameCase{"C:\\x.jar", false}, NameCase{"c:x.jar", false},
                                         NameCase{"dir/", false}));

// The first argument is the total and the second the amount done. 375 of 1000 gives 37.50% and 1
// of 3 gives 33.33%, always with two decimals. With a total of 0 the downloaded amount is shown
// instead, 2048 bytes as 2.00 KB.
TEST(DownloadRunProgress, PercentOrBytes) {
    EXPECT_EQ(DownloadRun::ProgressText(1000, 375), "37.50%");
    EXPECT_EQ(DownloadRun::ProgressText(3, 1), "33.33%");
    EXPECT_EQ(DownloadRun::ProgressText(0, 2048), Utf8ToCp936("已下载 2.00 KB"));
}

}  // namespace
}  // namespace vkr
