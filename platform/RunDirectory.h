#pragma once
// The run directory is the program's working tree. Inside the program its
// entries are named Windows-style ("\MConfig\QQ.vkr", CP936); a RunDirectory
// maps such a name onto the native path of this OS.
//
// The value is made once at start-up and handed to whatever reads or writes
// the tree. Nothing changes the process's working directory: a child that
// must work in the run directory is given it when it is spawned.
#include <filesystem>
#include <string>
#include <string_view>

namespace vkr {

// The bot account file, written by "vkr setQQ" and read by the account page.
inline constexpr std::string_view kAccountFile = "\\MConfig\\QQ.vkr";

// The folder that holds the running executable (resolved through /proc/self/exe).
std::filesystem::path ExecutableFolder();

// "\MConfig\QQ.vkr" under base => base/MConfig/QQ.vkr (name converted CP936 => UTF-8).
std::filesystem::path NativePath(const std::filesystem::path& base, std::string_view backslashPath);

class RunDirectory {
public:
    // folder is made absolute against the current directory, once, here.
    // Implicit: any folder path can serve as a run directory (tests pass their
    // temporary folders as they are).
    RunDirectory(const std::filesystem::path& folder);  // NOLINT(google-explicit-constructor)

    const std::filesystem::path& Folder() const { return folder_; }
    // "\MConfig\QQ.vkr" => <folder>/MConfig/QQ.vkr.
    std::filesystem::path Path(std::string_view backslashPath) const { return NativePath(folder_, backslashPath); }

private:
    std::filesystem::path folder_;
};

}  // namespace vkr
