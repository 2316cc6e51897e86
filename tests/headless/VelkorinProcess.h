#pragma once
// The "velkorin" program as a real child process: its standard input is a
// pipe the test writes lines into, its standard output a pipe (or a
// pseudo-terminal) and its standard error a pipe, both collected as they come.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/ChildUnderTest.h"

namespace vkr::test {

class VelkorinProcess : public ChildUnderTest {
public:
    // What to start it with; the program is always "velkorin".
    using Options = ChildUnderTest::Launch;

    explicit VelkorinProcess(const Options& options);
};

// Runs the program to its end with no input; for options that answer at once.
struct Finished {
    int exitCode;  // -1 when it did not end
    std::string output;
    std::string errors;
};
Finished RunToEnd(const VelkorinProcess::Options& options);

// Processes whose working directory is folder (Mirai runs in the run directory).
std::vector<pid_t> ProcessesWorkingIn(const std::filesystem::path& folder);

}  // namespace vkr::test
