#pragma once
// The console's life: start lines, settings, the HTTP server, the command loop
// on standard input, and a clean stop on "stop", end of input or SIGTERM.
#include <filesystem>
#include <optional>

namespace vkr::standin {

class ConsoleOutput;

class StandinApp {
public:
    // worldFile: the world to simulate; unset: VKR_STANDIN_WORLD, else the
    // demo world beside the program.
    StandinApp(ConsoleOutput& console, std::filesystem::path workDir, std::optional<std::filesystem::path> worldFile);
    // Returns the exit code (0 for every clean stop, 1 for a bad world file).
    int Run();

private:
    ConsoleOutput& console_;
    std::filesystem::path workDir_;
    std::optional<std::filesystem::path> worldFile_;
};

// Prints the "java -version" block to standard error.
void PrintJavaVersion();

}  // namespace vkr::standin
