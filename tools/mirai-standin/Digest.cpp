/*
 * Hashes a byte string with OpenSSL's one-shot EVP_Digest and spells the digest as hex, in upper
 * case for MD5 and lower case for SHA-256.
 */
#include "tools/mirai-standin/Digest.h"

#include <openssl/evp.h>

namespace vkr::standin {

namespace {

std::string HexDigest(const std::string& bytes, const EVP_MD* algorithm, const char* digits) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, algorithm, nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so each byte gives two digits in the order they are written.
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0xF];
    }
    return hex;
}

}  // namespace

std::string Md5UpperHex(const std::string& bytes) { return HexDigest(bytes, EVP_md5(), "0123456789ABCDEF"); }

std::string Sha256Hex(const std::string& bytes) { return HexDigest(bytes, EVP_sha256(), "0123456789abcdef"); }

}  // namespace vkr::standin
