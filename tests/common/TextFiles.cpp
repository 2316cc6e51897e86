/*
 * Reads and writes whole files as bytes. A read that fails gives "", and writing creates the
 * parent folders and uses binary mode so no bytes are translated.
 */
#include "tests/common/TextFiles.h"

#include <fstream>

#include "platform/FileSystem.h"

namespace vkr::test {

std::string ReadText(const std::filesystem::path& path) { return ReadWholeFile(path).value_or(""); }

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vkr::test
