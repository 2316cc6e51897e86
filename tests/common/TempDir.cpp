#include "tests/common/TempDir.h"

#include <stdlib.h>

#include <string>

namespace vkr::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vkr-test-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::path();
}

TempDir::~TempDir() {
    // A test may have taken the owner's rights away to provoke a failure.
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(path_, error);
}

}  // namespace vkr::test
