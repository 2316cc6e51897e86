// "cmake --install" into a DESTDIR, as the Debian package is made: exactly the
// expected files, the desktop entry valid, and the installed program working.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/common/TempDir.h"
#include "tests/headless/VelkorinProcess.h"

namespace vkr {
namespace {

// std::system returns a wait status, and this turns it into the shell's exit code. A shell ended
// by a signal gives -1.
int RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Paths are stored relative to root in a sorted set, so the comparison ignores listing order.
// Directories are left out, so an empty directory never shows up.
std::set<std::string> FilesUnder(const std::filesystem::path& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.insert(entry.path().lexically_relative(root).string());
    }
    return files;
}

class Install : public ::testing::Test {
protected:
    // Each test installs afresh into its own temporary DESTDIR, so the /usr prefix lands under
    // that folder. The paths are single-quoted for the shell. ASSERT_EQ stops the test when the
    // install fails.
    void SetUp() override {
        const std::string command = "DESTDIR='" + destination_.path().string() +
                                    "' '" VKR_CMAKE_COMMAND "' --install '" VKR_BUILD_DIR "' --prefix /usr > /dev/null";
        ASSERT_EQ(RunShell(command), 0) << command;
    }

    test::TempDir destination_;
};

TEST_F(Install, PutsTheExpectedFilesUnderTheUsualPrefixes) {
    std::set<std::string> expected = {
        "usr/bin/velkorin",
        "usr/bin/velkorin-mirai-standin",
        "usr/share/velkorin/demo-world.json",  // the stand-in's contacts
        "usr/share/applications/velkorin.desktop",
        "usr/share/icons/hicolor/scalable/apps/velkorin.svg",
        "usr/share/doc/velkorin/README.md",
        "usr/lib/systemd/user/velkorin.service",
        "usr/lib/systemd/user/velkorin.socket",
    };
    // The GUI binary is expected only in builds that made it.
    if (VKR_GUI_BUILT) expected.insert("usr/libexec/velkorin/velkorin-gui");
    // This is set equality, so an extra installed file fails the test as much as a missing one
    // does.
    EXPECT_EQ(FilesUnder(destination_.path()), expected);
}

TEST_F(Install, DesktopEntryIsValid) {
    // The test is skipped rather than failed when the validator is not installed.
    if (RunShell("command -v desktop-file-validate > /dev/null") != 0) {
        GTEST_SKIP() << "desktop-file-validate is missing (package desktop-file-utils)";
    }
    const std::string entry = (destination_.path() / "usr/share/applications/velkorin.desktop").string();
    EXPECT_EQ(RunShell("desktop-file-validate '" + entry + "'"), 0);
}

TEST_F(Install, InstalledProgramsRun) {
    const auto bin = destination_.path() / "usr" / "bin";
    const std::string velkorin = (bin / "velkorin").string();
    const std::string standin = (bin / "velkorin-mirai-standin").string();
    // The programs are run from the DESTDIR tree, and their output is discarded.
    EXPECT_EQ(RunShell("'" + velkorin + "' --version > /dev/null"), 0);
    // The stand-in answers as Java does when asked for its version.
    EXPECT_EQ(RunShell("'" + standin + "' -version 2> /dev/null"), 0);
}

}  // namespace
}  // namespace vkr
