#pragma once
// Hands the process over to another program (execv): same process id, same
// descriptors and environment, a new image.
#include <filesystem>
#include <string>
#include <vector>

namespace vkr {

// Returns only on failure, with the reason; arguments exclude the program name.
std::string ReplaceProcessImage(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// True when path names a file this process may execute.
bool IsExecutableFile(const std::filesystem::path& path);

}  // namespace vkr
