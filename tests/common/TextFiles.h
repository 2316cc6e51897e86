#pragma once
// Whole files as byte strings, for setting up and checking run directories.
#include <filesystem>
#include <string>

namespace vkr::test {

// The file's bytes; "" when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
// Writes text as the whole file, creating the folders above it.
void WriteText(const std::filesystem::path& path, const std::string& text);

}  // namespace vkr::test
