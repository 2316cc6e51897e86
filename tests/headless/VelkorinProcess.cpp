/*
 * Starts the real velkorin binary as a ChildUnderTest with the caller's launch settings and a
 * 60-second bound on waits. It also offers two helpers: RunToEnd closes the child's input at once
 * and gathers its exit code and both outputs, and ProcessesWorkingIn scans /proc for processes
 * whose working directory is a given folder.
 */
#include "tests/headless/VelkorinProcess.h"

#include <chrono>
#include <cstdlib>

namespace vkr::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);  // a bound for a hung program, not a timing claim

// Whatever program the caller put in the options is replaced, so every VelkorinProcess runs the
// built velkorin.
ChildUnderTest::Launch VelkorinLaunch(ChildUnderTest::Launch options) {
    options.program = VKR_VELKORIN_PATH;
    return options;
}

}  // namespace

VelkorinProcess::VelkorinProcess(const Options& options) : ChildUnderTest(VelkorinLaunch(options), kPatience) {}

Finished RunToEnd(const VelkorinProcess::Options& options) {
    VelkorinProcess process(options);
    process.CloseInput();
    // An empty result from WaitForExit becomes -1, the value Finished uses for a child that did
    // not end.
    const int exitCode = process.WaitForExit().value_or(-1);
    return {exitCode, process.Output(), process.Errors()};
}

std::vector<pid_t> ProcessesWorkingIn(const std::filesystem::path& folder) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only entries named wholly by digits are processes, so entries such as self or sys are
        // skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        const std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", linkError);
        // Processes whose cwd link cannot be read, such as other users' or ones that just exited,
        // are skipped silently. The comparison is lexical, so a trailing slash on folder would
        // match nothing.
        if (!linkError && cwd == folder) found.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
    return found;
}

}  // namespace vkr::test
