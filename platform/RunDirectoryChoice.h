#pragma once
// Which folder a start runs in. A portable copy (or the build tree) runs in
// the folder that holds its executable, as long as the user can write there
// and it is not a system folder; an installed copy runs in
// "$XDG_DATA_HOME/velkorin" (usually "~/.local/share/velkorin"). "--run-dir"
// overrides both.
#include <filesystem>
#include <optional>
#include <string>

namespace vkr {

class RunDirectoryChoice {
public:
    // executableFolder: where the program lives. dataHome: the user's data
    // folder ($XDG_DATA_HOME, else $HOME/.local/share); empty when neither is set.
    RunDirectoryChoice(std::filesystem::path executableFolder, std::filesystem::path dataHome);

    // The running executable's folder and this process's environment.
    static RunDirectoryChoice ForThisProcess();

    // The folder a start without "--run-dir" uses (not created here).
    std::filesystem::path Default() const;

    // requested (from "--run-dir", relative to the working directory) or the
    // default, made absolute and created when missing. On failure: nullopt,
    // and error says why in a sentence for standard error.
    std::optional<std::filesystem::path> Prepare(const std::optional<std::filesystem::path>& requested,
                                                 std::string& error) const;

    // "/usr/bin" => true, "/usr/local/bin" => true, "/home/u/velkorin" => false.
    static bool IsSystemFolder(const std::filesystem::path& folder);

private:
    std::filesystem::path executableFolder_;
    std::filesystem::path dataHome_;
};

}  // namespace vkr
