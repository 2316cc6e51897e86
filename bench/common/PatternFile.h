#pragma once
// The large files the download benchmarks fetch: a fixed byte pattern that
// neither compresses to nothing nor costs time to make.
#include <cstddef>
#include <filesystem>

namespace vkr::bench {

constexpr size_t kMegabyte = 1 << 20;

// Writes megabytes of the pattern as the whole file at path, making the folders above it.
void WritePatternFile(const std::filesystem::path& path, size_t megabytes);

}  // namespace vkr::bench
