/*
 * Tests process lookup and the port repair against real processes. DetachedProcess double-forks a
 * program so that its parent is not the test, gets the program's pid back through a pipe and keeps
 * its standard input open. The ProcessList test checks name matching, working-directory lookup,
 * ancestry and ending. The PortRepairTest cases drive a ConsoleHostFixture host: a leftover java
 * holding the port makes Launch report one dialog. PortRepair::Run then ends only the process in
 * the run directory, relaunches, and leaves its steps in the pane and in the day's log.
 */
#include "console/PortRepair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/ProcessList.h"
#include "tests/console/ConsoleHostFixture.h"

namespace vkr {
namespace {

// A process started through a double fork, so its parent is not this test
// (as with a leftover of an earlier run, or another user's program). Its
// standard input is a pipe the test holds; its output goes to outputWriteEnd
// or /dev/null. Ended (if still there) when the object goes.
class DetachedProcess {
public:
    DetachedProcess(const std::filesystem::path& program, std::vector<std::string> args,
                    const std::filesystem::path& folder, int outputWriteEnd = -1) {
        // ready carries the inner pid back to the test, and its closing at exec tells the test the
        // program has started; input becomes the program's standard input.
        int ready[2];
        int input[2];
        // If a pipe cannot be made, pid_ stays 0, so pid() reports nothing started and the
        // destructor ends nothing.
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0) return;
        std::vector<char*> argv;
        // argv points into args, which the constructor owns by value, so the pointers stay valid
        // up to exec; argv[0] is args[0], not program.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Converted before forking so the children need no allocation between fork and exec.
        const std::string programPath = program.string();
        const std::string folderPath = folder.string();
        pid_t middle = fork();
        if (middle == 0) {
            // The middle child starts a new session, so the inner process is not in the test's
            // session or process group.
            setsid();
            pid_t inner = fork();
            if (inner == 0) {
                int null = open("/dev/null", O_WRONLY);
                int output = outputWriteEnd >= 0 ? outputWriteEnd : null;
                // Exit codes 126 (folder) and 127 (exec) end the inner child without running any
                // of the test's own code.
                if (chdir(folderPath.c_str()) != 0) _exit(126);
                // Both pipes are O_CLOEXEC, but dup2's copies are not, so descriptors 0 to 2
                // survive exec while the originals close.
                dup2(input[0], 0);
                dup2(output, 1);
                dup2(output, 2);
                execv(programPath.c_str(), argv.data());
                _exit(127);
            }
            (void)!write(ready[1], &inner, sizeof inner);
            _exit(0);
        }
        // Closing the test's copies of the child-side ends lets ready reach end of file once the
        // inner copies close at exec, and leaves the program as input's only reader.
        close(ready[1]);
        close(input[0]);
        // Reaps the middle child; the inner one cannot be waited for.
        waitpid(middle, nullptr, 0);
        pid_t inner = 0;
        // pid_ is set only when a whole pid_t arrived.
        if (read(ready[0], &inner, sizeof inner) == static_cast<ssize_t>(sizeof inner)) pid_ = inner;
        char none;
        // End of file once the program runs: exec closed the inner copy of the pipe.
        while (read(ready[0], &none, 1) > 0) {
        }
        close(ready[0]);
        // Held open so the program's standard input does not reach end of file while the object
        // lives.
        inputWriteEnd_ = input[1];
    }
    ~DetachedProcess() {
        // Ends the program by pid whether or not a test already ended it.
        if (pid_ > 0) EndProcess(pid_);
        if (inputWriteEnd_ >= 0) close(inputWriteEnd_);
    }
    int pid() const { return pid_; }
    // Looks in the system process list, since waitpid cannot see a process that is not this test's
    // child.
    bool IsAlive() const {
        for (const ProcessEntry& entry : ListProcesses()) {
            if (entry.pid == pid_) return true;
        }
        return false;
    }

private:
    int pid_ = 0;
    int inputWriteEnd_ = -1;
};

// The kernel keeps 15 bytes of a name; a longer one is still found whole.
TEST(ProcessList, FindsByNameWhateverTheCaseAndEndsTheProcess) {
    test::TempDir folder;
    // Symlinks give /bin/sleep two names: one in mixed case, one longer than the 15 bytes the
    // kernel keeps.
    std::filesystem::create_symlink("/bin/sleep", folder.path() / "VkrSleeper");
    std::filesystem::create_symlink("/bin/sleep", folder.path() / "vkr-sleeper-with-a-long-name");
    DetachedProcess mixedCase(folder.path() / "VkrSleeper", {"VkrSleeper", "60"}, folder.path());
    // Here the first argument is the full path, which carries the whole long name.
    DetachedProcess longName(folder.path() / "vkr-sleeper-with-a-long-name",
                             {(folder.path() / "vkr-sleeper-with-a-long-name").string(), "60"}, folder.path());
    ASSERT_GT(mixedCase.pid(), 0);

    // The second argument, when true, makes the match case-sensitive: the lower-case name is then
    // not found but the exact one is, while the default and false ignore case.
    EXPECT_EQ(FindProcessId("vkrsleeper"), mixedCase.pid());
    EXPECT_EQ(FindProcessId("VKRSLEEPER", false), mixedCase.pid());
    EXPECT_EQ(FindProcessId("vkrsleeper", true), 0);
    EXPECT_EQ(FindProcessId("VkrSleeper", true), mixedCase.pid());
    EXPECT_EQ(FindProcessId("vkr-sleeper-with-a-long-name"), longName.pid());
    // A filter that rejects every entry leaves nothing to find, and 0 means not found.
    EXPECT_EQ(FindProcessId("vkrsleeper", false, [](const ProcessEntry&) { return false; }), 0);
    // Compared to the canonical path, since the temporary folder's path may pass through symlinks.
    EXPECT_EQ(ProcessWorkingDirectory(mixedCase.pid()), std::filesystem::canonical(folder.path()));
    // The double fork puts the sleeper outside this test's descendants.
    EXPECT_FALSE(DescendsFrom(mixedCase.pid(), getpid()));

    EXPECT_TRUE(EndProcess(mixedCase.pid()));
    EXPECT_EQ(FindProcessId("vkrsleeper"), 0) << "an ended process is not found again";
    // 0 and -1 are refused rather than treated as pids.
    EXPECT_FALSE(EndProcess(0));
    EXPECT_FALSE(EndProcess(-1));
}

class PortRepairTest : public fixture::ConsoleHostFixture {};

// A stand-in left running in the run directory holds the port: the launch
// says so, and the repair ends it (and nothing outside the run directory)
// and relaunches with the HTTP API up.
TEST_F(PortRepairTest, EndsTheLeftoverHoldingThePortAndRelaunches) {
    if (!InstallStandin()) GTEST_SKIP() << "the Mirai stand-in was not built";
    const int port = test::FreePort();
    // The settings give the host the port that the leftover will hold and the key the repair
    // replaces.
    fixture::WriteText(fixture::SettingsFile(runDir_), fixture::SettingsText(port, "RepairKey1234"));

    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    // Started as the run directory's bin/java with the host's own arguments and folder, so the
    // leftover looks like a process of this run directory; its output comes back on output[0].
    DetachedProcess leftover(binDir_ / "java", {"java", "-cp", "./libs/*", "Loader"}, runDir_, output[1]);
    // With the test's write end closed, reading reaches end of file if the leftover exits before
    // printing its start line.
    close(output[1]);
    std::string said;
    char buffer[4096];
    // Reads until the start line appears or the output ends, so the port is held before the host
    // launches.
    for (ssize_t got; said.find("mirai-console started successfully.") == std::string::npos &&
                      (got = read(output[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<size_t>(got));
    }
    ASSERT_EQ(said.find("BindException"), std::string::npos) << "the leftover holds the port";

    // A java by name outside the run directory, which the repair must leave running.
    std::filesystem::path elsewhere = runRoot_.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_symlink("/bin/sleep", elsewhere / "java");
    DetachedProcess stranger(elsewhere / "java", {"java", "60"}, elsewhere);

    host_->Launch();
    // Launch meets the held port and shows exactly one dialog.
    ASSERT_EQ(dialogs_.Messages().size(), 1u) << pane_.Text();

    PortRepair repair(*host_, Services());
    repair.Run();

    EXPECT_FALSE(leftover.IsAlive());
    EXPECT_TRUE(stranger.IsAlive());
    // No second dialog: the relaunch found the port free.
    EXPECT_EQ(dialogs_.Messages().size(), 1u) << "the relaunch binds the port";
    // Exactly one java remains in the run directory: the relaunched one.
    EXPECT_EQ(fixture::JavaProcessesIn(runDir_).size(), 1u);
    EXPECT_EQ(host_->Server().port, std::to_string(port));
    // rfind from position 0 only matches at the start, so the pane must begin with the launch
    // banner.
    EXPECT_EQ(pane_.Text().rfind("\r\n[VKR]VKR Start...", 0), 0u) << "the relaunch emptied the pane";

    const std::string log = TodaysLog();
    // at starts at the bind warning; if that warning is missing, at is npos and the first search
    // below fails too.
    size_t at = log.find("#WARN#E/Mirai HTTP API: java.net.BindException: Address already in use: bind");
    for (const char* line : {"#NOTICE#Edited new ServerKey", "#NOTICE#pipe has been closed.", "#INFO#vkr started.",
                             "#INFO#VKR restarted", "#INFO#Refresh new ServerKey"}) {
        // Each search starts at the previous match, so the lines must appear in this order.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in order in\n" << log;
    }
    close(output[0]);
}

TEST_F(PortRepairTest, WithNothingToEndItStillClearsReportsAndRelaunches) {
    // No leftover holds the port here, so Run has nothing to end.
    InstallJavaScript("cat");
    pane_.Append("\r\nold output");
    std::vector<std::string> paneSeen;
    PortRepair repair(*host_, Services());

    // The watcher records each pane change in order: the report, the clearing (empty text), the
    // result and the reload line.
    int watcher = pane_.AddWatcher([&](const PaneChange& change) { paneSeen.push_back(change.text); });
    repair.Run();
    pane_.RemoveWatcher(watcher);

    // At least four, since the relaunch may add more changes after these.
    ASSERT_GE(paneSeen.size(), 4u);
    EXPECT_EQ(paneSeen[0], "\r\n[VKR]VKR is fixing the httpapi");
    EXPECT_EQ(paneSeen[1], "");
    EXPECT_EQ(paneSeen[2], "\r\n[VKR]httpapi is fixed");
    EXPECT_EQ(paneSeen[3], "\r\n[VKR]Reload VKR...");
    EXPECT_EQ(fixture::JavaProcessesIn(runDir_).size(), 1u);
    EXPECT_NE(TodaysLog().find("#INFO#Refresh new ServerKey"), std::string::npos);
}

}  // namespace
}  // namespace vkr
