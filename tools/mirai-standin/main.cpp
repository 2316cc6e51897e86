// Mirai Console stand-in: started as `java -cp "./libs/*" <main class>` (those
// arguments are accepted and ignored) or as `java -version`. `--world FILE`
// picks the world to simulate.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tools/mirai-standin/ConsoleOutput.h"
#include "tools/mirai-standin/StandinApp.h"

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> worldFile;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-version") {
            vkr::standin::PrintJavaVersion();
            return 0;
        }
        if (argument == "--world" && i + 1 < argc) worldFile = argv[++i];
    }
    std::error_code error;
    std::filesystem::path workDir = std::filesystem::current_path(error);
    vkr::standin::ConsoleOutput console(STDOUT_FILENO);
    return vkr::standin::StandinApp(console, workDir, worldFile).Run();
}
