// Velkorin: start-up order is the core objects, then the main window, then
// the message loop; the process ends with exit code 0.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Application.h"
#include "platform/RunDirectory.h"
#include "platform/RunDirectoryChoice.h"

namespace {

// "--run-dir <folder>" chooses the run directory (the "velkorin" front door
// always passes it); without it, the front door's default.
std::filesystem::path ChooseRunDirectory(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--run-dir") == 0) return argv[i + 1];
    }
    std::string error;
    return vkr::RunDirectoryChoice::ForThisProcess().Prepare(std::nullopt, error).value_or(vkr::ExecutableFolder());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const vkr::RunDirectory runDirectory(ChooseRunDirectory(argc, argv));
    std::error_code error;
    if (!std::filesystem::is_directory(runDirectory.Folder(), error)) {
        std::fprintf(stderr, "velkorin: the run directory %s is not a folder\n", runDirectory.Folder().c_str());
        return 1;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    vkr::Application velkorin(runDirectory, arguments);
    velkorin.Start();
    application.exec();
    return 0;
}
