#pragma once
// Digests of byte strings as hex text.
#include <string>

namespace vkr::standin {

// "0123456789ABCDEF..." (32 upper-case hex digits), as QQ names voice files.
std::string Md5UpperHex(const std::string& bytes);
// 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

}  // namespace vkr::standin
