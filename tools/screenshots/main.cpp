// velkorin-screenshots: builds the desktop program on a prepared run
// directory, walks the demo road, saves a picture of each tab and exits.
//
//   velkorin-screenshots --run-dir <folder> --out <folder>
//                        [--command <line>]... [--friend <qq> --greeting <text>]
//
// Message boxes the road opens are answered as a user would, with OK.
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/RunDirectory.h"
#include "tools/screenshots/MessageBoxAnswerer.h"
#include "tools/screenshots/ScreenshotRoad.h"

namespace {

struct Options {
    std::filesystem::path runDirectory;
    std::filesystem::path pictureFolder;
    vkr::ScreenshotRoad road;
};

constexpr const char* kUsage =
    "usage: velkorin-screenshots --run-dir <folder> --out <folder> [--command <line>]... "
    "[--friend <qq> --greeting <text>]\n";

// Every option takes one value; an unknown option or a missing value is an error.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); i += 2) {
        if (i + 1 == arguments.size()) return std::nullopt;
        const std::string& name = arguments[i];
        const std::string& value = arguments[i + 1];
        if (name == "--run-dir") {
            options.runDirectory = value;
        } else if (name == "--out") {
            options.pictureFolder = value;
        } else if (name == "--command") {
            options.road.commands.push_back(value);
        } else if (name == "--friend") {
            options.road.friendQq = value;
        } else if (name == "--greeting") {
            options.road.greeting = value;
        } else {
            return std::nullopt;
        }
    }
    if (options.runDirectory.empty() || options.pictureFolder.empty()) return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    const std::optional<Options> options = ParseCommandLine({argv + 1, argv + argc});
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(options->runDirectory, error)) {
        std::fprintf(stderr, "velkorin-screenshots: the run directory %s is not a folder\n",
                     options->runDirectory.c_str());
        return 1;
    }
    const vkr::MessageBoxAnswerer answerer;
    vkr::Application velkorin{vkr::RunDirectory(options->runDirectory)};
    velkorin.Start();
    options->road.Walk(velkorin.Window());
    const bool saved = options->road.SavePictures(velkorin.Window(), options->pictureFolder);
    velkorin.Window().close();
    if (!saved) {
        std::fprintf(stderr, "velkorin-screenshots: could not save the pictures in %s\n",
                     options->pictureFolder.c_str());
        return 1;
    }
    return 0;
}
