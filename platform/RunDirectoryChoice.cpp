/*
 * Picks and creates the run directory. The first choice is the executable's folder, if it is
 * outside the system folders and writable; otherwise it is a velkorin folder under the XDG data
 * home or ~/.local/share. The constructor takes both candidates as values, and ForThisProcess
 * fills them from /proc and the environment. Prepare makes the chosen or requested folder
 * absolute, creates it and checks that it is a directory, setting error on any failure.
 */
#include "platform/RunDirectoryChoice.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/RunDirectory.h"

namespace vkr {
namespace {

// Folders (and everything below them) that belong to the system's packages,
// even where the user happens to be allowed to write (root).
constexpr std::array<std::string_view, 11> kSystemFolders = {"/usr",    "/bin", "/sbin", "/lib", "/lib32", "/lib64",
                                                             "/libx32", "/etc", "/opt",  "/var", "/boot"};

// Whether this process (its effective ids) may create files in folder.
bool IsWritableFolder(const std::filesystem::path& folder) {
    // X_OK is checked too, because creating an entry in a folder needs search permission as well
    // as write permission.
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::filesystem::path DataHomeFromEnvironment() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The base directory rules ignore a relative value.
    if (dataHome != nullptr && dataHome[0] == '/') return dataHome;
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset. The resulting empty path makes Default give up.
    if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".local" / "share";
    return {};
}

}  // namespace

RunDirectoryChoice::RunDirectoryChoice(std::filesystem::path executableFolder, std::filesystem::path dataHome)
    : executableFolder_(std::move(executableFolder)), dataHome_(std::move(dataHome)) {}

RunDirectoryChoice RunDirectoryChoice::ForThisProcess() {
    return RunDirectoryChoice(ExecutableFolder(), DataHomeFromEnvironment());
}

bool RunDirectoryChoice::IsSystemFolder(const std::filesystem::path& folder) {
    const std::filesystem::path normal = folder.lexically_normal();
    // The root folder itself counts as a system folder.
    if (normal == normal.root_path()) return true;
    for (std::string_view system : kSystemFolders) {
        const std::filesystem::path relative = normal.lexically_relative(system);
        // lexically_relative gives "." for the system folder itself and a path led by ".." for
        // anything outside it. Against "/usr", "/usr/local/bin" gives "local/bin", which is a
        // system folder, while "/usrx" gives "../usrx", which is not.
        if (!relative.empty() && *relative.begin() != "..") return true;
    }
    return false;
}

std::filesystem::path RunDirectoryChoice::Default() const {
    if (!IsSystemFolder(executableFolder_) && IsWritableFolder(executableFolder_)) return executableFolder_;
    // With no data home there is no fallback; Prepare reports the empty path as an error.
    if (dataHome_.empty()) return {};
    return dataHome_ / "velkorin";
}

std::optional<std::filesystem::path> RunDirectoryChoice::Prepare(const std::optional<std::filesystem::path>& requested,
                                                                 std::string& error) const {
    std::filesystem::path folder = requested ? *requested : Default();
    if (folder.empty()) {
        error = "no run directory: the program's folder is not writable and neither XDG_DATA_HOME nor HOME is set";
        return std::nullopt;
    }
    std::error_code failure;
    // Normalising removes "." and ".." pieces before the folder is created.
    folder = std::filesystem::absolute(folder, failure).lexically_normal();
    // create_directories does nothing and reports no error when the folder already exists.
    if (!failure) std::filesystem::create_directories(folder, failure);
    if (!failure && !std::filesystem::is_directory(folder, failure)) {
        // An existing file at that path is reported as not_a_directory.
        failure = std::make_error_code(std::errc::not_a_directory);
    }
    if (failure) {
        error = "cannot use the run directory " + folder.string() + ": " + failure.message();
        return std::nullopt;
    }
    // A trailing separator survives normalising, as in "/home/u/run/", and leaves an empty file
    // name. parent_path drops it, so the result ends in the folder's own name.
    if (folder.filename().empty()) folder = folder.parent_path();
    return folder;
}

}  // namespace vkr
