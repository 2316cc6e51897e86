/*
 * Checks the TimeFormat codes and how LogWriter appends "[h:m]#LEVEL#message\r\n" lines to a day
 * file under the Log folder. Each day gets its own folder, and a deleted file is recreated. A
 * missing Log folder loses the line quietly, and a folder in the file's place stays untouched.
 * Writers on separate threads, each with its own LogWriter, keep every line whole. A write cut
 * short by a file size limit leaves no partial line. Each fixture test gets a fresh temporary
 * directory holding a Log folder, and fixed Moment values keep the expected text exact.
 */
#include "log/LogWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "log/TimeFormat.h"
#include "platform/FileSystem.h"
#include "tests/common/CaseName.h"
#include "tests/common/TempDir.h"

namespace vkr {
namespace {

// tm_year counts from 1900 and tm_mon from zero. Seconds are set to 59, and no expected string
// shows them, so every format must drop them.
std::tm Moment(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 59;
    return t;
}

// Fields are not zero-padded: 9:05 on 2021-03-05 gives "9-5" and "2021-3-5". Codes 0 and 4 are
// outside the table and give "UnknownTime".
TEST(TimeFormat, CodeTable) {
    const std::tm t = Moment(2021, 3, 5, 9, 5);
    struct Case {
        int code;
        std::string expected;
    } cases[] = {{1, "2021-3-5"}, {2, "9-5"}, {3, "2021-3-5|9:5"}, {11, "2021"},       {12, "3"},         {13, "5"},
                 {14, "9"},       {15, "5"},  {233, "9:5"},        {0, "UnknownTime"}, {4, "UnknownTime"}};
    for (const auto& c : cases) EXPECT_EQ(TimeFormat::FormatAt(c.code, t), c.expected) << c.code;
    EXPECT_EQ(TimeFormat::FormatAt(233, Moment(2021, 3, 5, 0, 0)), "0:0");
    EXPECT_EQ(TimeFormat::FormatAt(233, Moment(2021, 3, 5, 10, 0)), "10:0");
}

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override { CreateFolder(dir.path() / "Log"); }
    // The "<missing>" marker makes an absent file fail differently from an empty one.
    std::string DayContent(const std::tm& t) { return ReadWholeFile(log.DayFile(t)).value_or("<missing>"); }

    test::TempDir dir;
    LogWriter log{dir.path()};
};

TEST_F(LogWriterTest, DayFileIsNamedAfterTheDate) {
    EXPECT_EQ(log.DayFile(Moment(2021, 3, 5, 9, 5)), dir.path() / "Log" / "2021-3-5" / "log.txt");
}

struct LevelCase {
    const char* name;
    LogLevel level;
    std::string line;
};

class LogWriterLevel : public LogWriterTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogWriterLevel, NamesTheLevelBetweenTimeAndMessage) {
    const std::tm t = Moment(2021, 3, 5, 9, 5);
    log.WriteAt("m", GetParam().level, t);
    EXPECT_EQ(DayContent(t), GetParam().line);
}

// LogLevel{0} is written as INFO. Values above the named levels or below zero get an empty name,
// which gives "##".
INSTANTIATE_TEST_SUITE_P(Levels, LogWriterLevel,
                         ::testing::Values(LevelCase{"zero", LogLevel{0}, "[9:5]#INFO#m\r\n"},
                                           LevelCase{"info", LogLevel::Info, "[9:5]#INFO#m\r\n"},
                                           LevelCase{"notice", LogLevel::Notice, "[9:5]#NOTICE#m\r\n"},
                                           LevelCase{"warn", LogLevel::Warn, "[9:5]#WARN#m\r\n"},
                                           LevelCase{"error", LogLevel::Error, "[9:5]#ERROR#m\r\n"},
                                           LevelCase{"debug", LogLevel::Debug, "[9:5]#DEBUG#m\r\n"},
                                           LevelCase{"above the list", LogLevel{9}, "[9:5]##m\r\n"},
                                           LevelCase{"negative", LogLevel{-1}, "[9:5]##m\r\n"}),
                         test::NameFromDescription());

// The folder follows the date of the moment passed in, so 23:59 and the next day's 0:0 land in two
// files.
TEST_F(LogWriterTest, MidnightStartsTheNewDaysFolder) {
    log.WriteAt("late", LogLevel::Info, Moment(2021, 3, 5, 23, 59));
    log.WriteAt("early", LogLevel::Info, Moment(2021, 3, 6, 0, 0));
    EXPECT_EQ(DayContent(Moment(2021, 3, 5, 0, 0)), "[23:59]#INFO#late\r\n");
    EXPECT_EQ(DayContent(Moment(2021, 3, 6, 0, 0)), "[0:0]#INFO#early\r\n");
}

TEST_F(LogWriterTest, MultiLineMessageKeepsItsLineBreaks) {
    const std::tm t = Moment(2021, 3, 5, 9, 5);
    log.WriteAt("Java version output\xA3\xBA\r\nline two", LogLevel::Debug, t);
    // The message bytes are kept as given, with their inner line break, and a single "\r\n" is
    // added at the end.
    EXPECT_EQ(DayContent(t), "[9:5]#DEBUG#Java version output\xA3\xBA\r\nline two\r\n");
}

TEST_F(LogWriterTest, DeletedDayFileIsRecreatedWithTheNewLineAlone) {
    const std::tm t = Moment(2021, 3, 5, 9, 5);
    log.WriteAt("one", LogLevel::Info, t);
    std::filesystem::remove(log.DayFile(t));
    log.WriteAt("two", LogLevel::Info, t);
    EXPECT_EQ(DayContent(t), "[9:5]#INFO#two\r\n");
}

TEST_F(LogWriterTest, ZeroByteInTheFileLosesNothing) {
    const std::tm t = Moment(2021, 3, 5, 9, 5);
    log.WriteAt(std::string("a\0b", 3), LogLevel::Info, t);
    log.WriteAt("next", LogLevel::Info, t);
    // The explicit length is needed because the literal holds a zero byte. The first line is 16
    // bytes (5+6+3+2) and the second 17 (5+6+4+2), 33 in all.
    EXPECT_EQ(DayContent(t), std::string("[9:5]#INFO#a\0b\r\n[9:5]#INFO#next\r\n", 33));
}

TEST_F(LogWriterTest, WithoutLogFolderTheLineIsLostQuietly) {
    // LogWriter does not recreate the Log folder, so the line has nowhere to go.
    std::filesystem::remove(dir.path() / "Log");
    log.WriteAt("lost", LogLevel::Info, Moment(2021, 3, 5, 9, 5));
    EXPECT_FALSE(PathExists(dir.path() / "Log"));
}

TEST_F(LogWriterTest, UnwritableDayFileKeepsItsOldContent) {
    // A folder in the file's place cannot be written, even by root; it must survive.
    const std::tm t = Moment(2021, 3, 5, 9, 5);
    ASSERT_TRUE(CreateFolder(log.DayFile(t).parent_path()));
    ASSERT_TRUE(CreateFolder(log.DayFile(t)));
    ASSERT_TRUE(WriteWholeFile(log.DayFile(t) / "old", "kept"));
    log.WriteAt("refused", LogLevel::Info, t);
    EXPECT_EQ(ReadWholeFile(log.DayFile(t) / "old"), "kept");
}

// Six threads each write 3000 lines to the same day file through their own LogWriter.
TEST_F(LogWriterTest, ConcurrentWritersLoseAndTearNothing) {
    const std::tm t = Moment(2021, 3, 5, 9, 5);
    constexpr int kThreads = 6, kLines = 3000;
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w)
        threads.emplace_back([&, w] {
            LogWriter own(dir.path());  // separate objects share the file too
            const std::string writer = std::to_string(w);
            for (int i = 0; i < kLines; ++i) own.WriteAt("w" + writer + "-" + std::to_string(i), LogLevel::Notice, t);
        });
    for (auto& thread : threads) thread.join();

    std::istringstream lines(DayContent(t));
    std::set<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) {
        // getline splits on "\n", so an interleaved write would leave a line that lacks the prefix
        // or the trailing "\r".
        ASSERT_TRUE(line.rfind("[9:5]#NOTICE#w", 0) == 0 && line.back() == '\r') << line;
        EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
    }
    // 6 × 3000 = 18000 distinct lines: none lost and, by the insert check, none doubled.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// The largest file this process may write, for one scope; beyond it a write
// is cut short as on a full disk (SIGXFSZ ignored, so the write just stops).
class FileSizeLimit {
public:
    // The old limit is saved, and SIGXFSZ is ignored so that a write past the limit fails instead
    // of killing the process. Only rlim_cur is lowered, which leaves the hard limit free for the
    // destructor to restore. ok_ is false when reading or setting the limit fails.
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    // Copying is barred so that the old limit and handler are restored once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool ok_ = false;
};

TEST_F(LogWriterTest, LineThatDoesNotFitLeavesNoHalfLineBehind) {
    const std::tm t = Moment(2021, 3, 5, 9, 5);
    log.WriteAt("first", LogLevel::Info, t);
    const std::string before = DayContent(t);
    {
        // The first line is 18 bytes (5+6+5+2), so 12 bytes of room are left after it.
        FileSizeLimit limit(before.size() + 12);
        if (!limit.ok()) GTEST_SKIP() << "the file size limit cannot be set here";
        log.WriteAt("a line far too long for the room that is left", LogLevel::Info, t);
        EXPECT_EQ(DayContent(t), before) << "a torn line stays in the file";
        // Once the 12 bytes are short, each line must go in whole or not at all.
        log.WriteAt("fits", LogLevel::Info, t);  // "[9:5]#INFO#fits\r\n" is 17 bytes: still too long
        log.WriteAt("", LogLevel{9}, t);         // "[9:5]##\r\n", 9 bytes: fits
    }
    // After the scope the limit is back, and only the 9-byte line was added.
    EXPECT_EQ(DayContent(t), before + "[9:5]##\r\n");
}

}  // namespace
}  // namespace vkr
