/*
 * Builds the null-terminated argv that execv expects from owned strings, and checks whether a path
 * is a regular file this process may run.
 */
#include "platform/ProgramExec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vkr {

std::string ReplaceProcessImage(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::string name = program.string();
    std::vector<char*> argv;
    argv.push_back(name.data());
    // execv takes char*, so the arguments are copied into strings whose buffers can be handed
    // over. name and copies live until execv returns.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(name.c_str(), argv.data());
    return std::strerror(errno);
}

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // AT_EACCESS checks with the effective ids, the same ids the exec itself will use.
    return std::filesystem::is_regular_file(path, error) && faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace vkr
