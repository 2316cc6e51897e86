#pragma once
// A program a test starts as a real child process and talks to through
// pipes: lines written to its standard input, while a reader thread collects
// its standard output (a pipe or a pseudo-terminal) and standard error as
// they come, so a test blocks until a text or the end arrives instead of
// polling.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vkr::test {

class ChildUnderTest {
public:
    struct Launch {
        std::filesystem::path program;
        std::string programName;                         // argv[0]; empty: the program's path
        std::vector<std::string> arguments;              // after argv[0]
        std::filesystem::path workingDirectory;          // empty: the test's own
        std::map<std::string, std::string> environment;  // set on top of the test's own
        std::vector<std::string> unsetEnvironment;
        bool outputIsTerminal = false;
    };

    // patience bounds the waits that name no timeout of their own: a bound for
    // a hung program, not a timing claim.
    ChildUnderTest(const Launch& launch, std::chrono::milliseconds patience);
    // Closes standard input and gives the child a while to end, then kills it.
    virtual ~ChildUnderTest();
    ChildUnderTest(const ChildUnderTest&) = delete;
    ChildUnderTest& operator=(const ChildUnderTest&) = delete;

    bool started() const { return pid_ > 0; }

    void WriteLine(std::string_view line);
    void WriteBytes(std::string_view bytes);
    void CloseInput();
    // Stops reading standard output, as a pager that was quit does.
    void CloseOutput();
    void Signal(int signal);

    // True once standard output holds text at or after byte from; false when
    // the timeout (or the patience) ran out first.
    bool WaitForOutput(const std::string& text, std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                       size_t from = 0);
    // True once standard output holds text at least count times.
    bool WaitForCount(const std::string& text, int count,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    std::string Output();
    std::string Errors();
    // The exit code (128 + the signal for a child a signal ended), or nullopt
    // when it has not ended in time.
    std::optional<int> WaitForExit(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    void ReadAll();
    // One read from stream (0: output, 1: errors); false once it has ended.
    bool ReadSome(int stream);
    void CloseStream(int stream);
    void Wake();

    std::chrono::milliseconds patience_;
    pid_t pid_ = -1;
    int processFd_ = -1;
    int input_ = -1;
    int streams_[2] = {-1, -1};  // standard output, standard error
    int wake_[2] = {-1, -1};     // tells the reader to close the output or to stop
    std::thread reader_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string collected_[2];
    bool closeOutputAsked_ = false;
    bool stopAsked_ = false;
    bool ended_ = false;
    std::optional<int> exitCode_;
};

}  // namespace vkr::test
