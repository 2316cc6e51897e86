/*
 * Resolves the executable's folder through /proc/self/exe, and turns backslash-style CP936 names
 * into native paths under a base folder.
 */
#include "platform/RunDirectory.h"

#include "platform/CodePage.h"

namespace vkr {

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the current directory is used; if that also fails, the result is
    // an empty path.
    if (error) return std::filesystem::current_path(error);
    return exe.parent_path();
}

std::filesystem::path NativePath(const std::filesystem::path& base, std::string_view backslashPath) {
    std::filesystem::path result = base;
    std::string utf8 = Cp936ToUtf8(backslashPath);
    size_t start = 0;
    while (start <= utf8.size()) {
        size_t end = utf8.find_first_of("\\/", start);
        if (end == std::string::npos) end = utf8.size();
        // Empty pieces from leading or doubled separators are skipped, so "\MConfig\\QQ.vkr" adds
        // MConfig, then QQ.vkr. Both '\' and '/' split.
        if (end > start) result /= utf8.substr(start, end - start);
        start = end + 1;
    }
    return result;
}

RunDirectory::RunDirectory(const std::filesystem::path& folder) {
    std::error_code error;
    folder_ = std::filesystem::absolute(folder, error);
    // When absolute fails, the path is kept as given, which may be relative.
    if (error) folder_ = folder;
}

}  // namespace vkr
