#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace vkr {

// The SHA-256 of a file's bytes as 64 lower-case hex digits; std::nullopt
// when the file cannot be read. Reads in blocks, so memory does not grow with
// the file.
std::optional<std::string> Sha256OfFile(const std::filesystem::path& path);

}  // namespace vkr
