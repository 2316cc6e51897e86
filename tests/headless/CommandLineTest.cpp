// The command line as a user meets it: what "velkorin" prints and how it ends
// for options that answer at once. None of them may need a display: the
// tests name a windowing platform that cannot start here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/headless/VelkorinProcess.h"

namespace vkr {
namespace {

// One command line, its expected exit code, and pieces of text that must appear in standard output
// and in standard error.
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> outputHas;
    std::vector<std::string> errorsHas;
};

class CommandLineOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineOptions, AnswerAndExitCode) {
    const OptionCase& row = GetParam();
    test::VelkorinProcess::Options options;
    options.arguments = row.arguments;
    // xcb with DISPLAY and WAYLAND_DISPLAY removed cannot start, so any option that opened a
    // window would fail its case.
    options.environment = {{"QT_QPA_PLATFORM", "xcb"}};
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    const test::Finished finished = test::RunToEnd(options);
    EXPECT_EQ(finished.exitCode, row.exitCode) << finished.output << finished.errors;
    for (const std::string& text : row.outputHas)
        EXPECT_NE(finished.output.find(text), std::string::npos) << finished.output;
    for (const std::string& text : row.errorsHas)
        EXPECT_NE(finished.errors.find(text), std::string::npos) << finished.errors;
    // A failing option prints nothing to standard output; its message goes to standard error.
    if (row.exitCode != 0) {
        EXPECT_TRUE(finished.output.empty()) << finished.output;
    }
}

// The expected default run directory is the folder that holds the built binary.
const std::string kBuildFolder = std::filesystem::path(VKR_VELKORIN_PATH).parent_path().string();

// Answers end with code 0 and usage errors with 2, and --help is answered even when --headless
// comes first.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineOptions,
    ::testing::Values(
        OptionCase{"Version", {"--version"}, 0, {std::string("velkorin ") + VKR_VERSION + "\n"}, {}},
        OptionCase{"Help",
                   {"--help"},
                   0,
                   {"--run-dir <folder>", "--headless", "--version", "vkr update-source", "vkr quit",
                    // A build tree is a portable copy: it runs where it lies.
                    "Default run directory of this copy: " + kBuildFolder + "\n"},
                   {}},
        OptionCase{"ShortHelp", {"-h"}, 0, {"--headless"}, {}},
        OptionCase{"HelpWinsOverHeadless", {"--headless", "--help"}, 0, {"--headless"}, {}},
        OptionCase{"UnknownOption", {"--frobnicate"}, 2, {}, {"velkorin: Unknown option 'frobnicate'.", "--help"}},
        OptionCase{"StrayArgument", {"--headless", "start"}, 2, {}, {"Unexpected argument 'start'."}},
        OptionCase{"RunDirWithoutFolder", {"--run-dir"}, 2, {}, {"Missing value after '--run-dir'."}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, UnusableRunDirectoryIsAStartFailure) {
    test::VelkorinProcess::Options options;
    // /proc/version is a file, so no folder beneath it can be made or used; this gives exit code
    // 1, unlike the usage errors' 2.
    options.arguments = {"--headless", "--run-dir", "/proc/version/velkorin"};
    const test::Finished finished = test::RunToEnd(options);
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_NE(finished.errors.find("velkorin: cannot use the run directory /proc/version/velkorin"), std::string::npos)
        << finished.errors;
}

}  // namespace
}  // namespace vkr
