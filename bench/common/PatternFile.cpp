/*
 * Writes a large file by repeating one megabyte block that is built only once.
 */
#include "bench/common/PatternFile.h"

#include <fstream>
#include <string>

namespace vkr::bench {

void WritePatternFile(const std::filesystem::path& path, size_t megabytes) {
    std::string block(kMegabyte, '\0');
    // Each byte is i*31 mod 251, which repeats every 251 bytes; for example, i = 9 gives 28.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 % 251);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    for (size_t i = 0; i < megabytes; ++i) file.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace vkr::bench
