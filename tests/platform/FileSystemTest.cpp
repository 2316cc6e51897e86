/*
 * Runs the whole-file helpers and the run-folder name mapping on real files under a temporary
 * folder. ReadWholeFile tells a missing file (nullopt) from an empty one. WriteWholeFile replaces
 * content byte for byte and keeps the replaced file's mode, owner and symbolic link. AppendToFile
 * adds to the end, and neither helper creates a missing parent folder. RunDirectory turns
 * backslash-separated names into native paths under a folder that is made absolute when it is
 * built.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RunDirectory.h"
#include "tests/TempDir.h"

namespace vkr {
namespace {

TEST(FileSystem, ReadMissingFileIsNulloptNotEmpty) {
    TempDir dir;
    EXPECT_EQ(ReadWholeFile(dir.path() / "none"), std::nullopt);
    ASSERT_TRUE(WriteWholeFile(dir.path() / "empty", ""));
    EXPECT_EQ(ReadWholeFile(dir.path() / "empty"), std::string());
}

TEST(FileSystem, WriteReplacesAndKeepsZeroBytes) {
    TempDir dir;
    auto file = dir.path() / "f";
    ASSERT_TRUE(WriteWholeFile(file, std::string("a\0b", 3)));
    ASSERT_TRUE(WriteWholeFile(file, std::string("x\0y", 3)));
    EXPECT_EQ(*ReadWholeFile(file), std::string("x\0y", 3));
    ASSERT_TRUE(AppendToFile(file, "z"));
    EXPECT_EQ(*ReadWholeFile(file), std::string("x\0yz", 4));
}

TEST(FileSystem, WriteIntoMissingFolderFailsAndLeavesNothing) {
    TempDir dir;
    EXPECT_FALSE(WriteWholeFile(dir.path() / "no" / "f", "x"));
    EXPECT_FALSE(AppendToFile(dir.path() / "no" / "f", "x"));
    EXPECT_FALSE(PathExists(dir.path() / "no"));
}

// lstat reports on the path itself rather than a link's target. On failure the error is recorded,
// and the zero-filled struct is still returned.
struct stat StatOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A rewrite (the settings file holding the API key, say) must not widen a
// private file's mode or turn a symbolic link into a plain file.
TEST(FileSystem, RewriteKeepsTheModeOfTheFileItReplaces) {
    for (mode_t mode : {0600, 0640, 0755}) {
        TempDir dir;
        const auto file = dir.path() / "setting.yml";
        ASSERT_TRUE(WriteWholeFile(file, "authKey: old\n"));
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(WriteWholeFile(file, "authKey: new\n"));
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits, so the result compares directly with 0640.
        EXPECT_EQ(StatOf(file).st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(*ReadWholeFile(file), "authKey: new\n");
    }
}

TEST(FileSystem, NewFileGetsTheUsualModeLessTheUmask) {
    TempDir dir;
    // The umask is process-wide, so it is changed only around the one write and restored before
    // any assertion can return early. 0666 less 002 gives the 0664 checked below.
    const mode_t old = ::umask(002);
    const bool written = WriteWholeFile(dir.path() / "new", "x");
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(StatOf(dir.path() / "new").st_mode & 07777, 0664u);
}

TEST(FileSystem, RewriteThroughASymlinkChangesItsTargetAndKeepsTheLink) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "real");
    const auto target = dir.path() / "real" / "setting.yml";
    ASSERT_TRUE(WriteWholeFile(target, "old"));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const auto link = dir.path() / "setting.yml";
    std::filesystem::create_symlink("real/setting.yml", link);  // relative, as users make them

    ASSERT_TRUE(WriteWholeFile(link, "new"));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "real/setting.yml");
    EXPECT_EQ(*ReadWholeFile(target), "new");
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
    EXPECT_FALSE(PathExists(dir.path() / "setting.yml.vkr-tmp"));
}

TEST(FileSystem, RewriteKeepsTheOwner) {
    // Giving a file to another uid needs root, so without an effective uid of 0 the test is
    // skipped rather than failed.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    TempDir dir;
    const auto file = dir.path() / "owned";
    ASSERT_TRUE(WriteWholeFile(file, "old"));
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    ASSERT_TRUE(WriteWholeFile(file, "new"));
    EXPECT_EQ(StatOf(file).st_uid, 4321u);
    EXPECT_EQ(StatOf(file).st_gid, 4322u);
}

TEST(FileSystem, CreateFolderMakesOneLevelOnly) {
    TempDir dir;
    EXPECT_TRUE(CreateFolder(dir.path() / "a"));
    EXPECT_TRUE(CreateFolder(dir.path() / "a"));  // existing is fine
    // This fails because the parent b does not exist; only the last component is created.
    EXPECT_FALSE(CreateFolder(dir.path() / "b" / "c"));
}

TEST(RunDirectory, MapsBackslashNamesOntoNativePaths) {
    const std::filesystem::path base = "/run/dir";
    const RunDirectory run(base);
    struct Case {
        std::string name;
        std::filesystem::path expected;
    } cases[] = {
        {"\\MConfig\\QQ.vkr", base / "MConfig" / "QQ.vkr"},
        {"\\Log\\2021-3-5\\log.txt", base / "Log" / "2021-3-5" / "log.txt"},
        {"libs/x.jar", base / "libs" / "x.jar"},
        {"\\\xC4\xE3\xBA\xC3.txt", base / "\xE4\xBD\xA0\xE5\xA5\xBD.txt"},
    };
    // Names written with leading backslashes, inner backslashes or forward slashes all map
    // component by component under the base. The last case shows that non-ASCII name bytes are
    // converted, so the native path holds different bytes from the given name.
    for (const auto& c : cases) EXPECT_EQ(run.Path(c.name), c.expected) << c.name;
}

TEST(RunDirectory, RelativeFolderIsFixedAtCreation) {
    const RunDirectory run("relative/run");
    // Folder() is already absolute: the relative name was joined onto the working directory when
    // the RunDirectory was built.
    EXPECT_EQ(run.Folder(), std::filesystem::current_path() / "relative" / "run");
    EXPECT_EQ(run.Path(kAccountFile), run.Folder() / "MConfig" / "QQ.vkr");
}

}  // namespace
}  // namespace vkr
