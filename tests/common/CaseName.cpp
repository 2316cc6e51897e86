/*
 * Builds a test name from a description: every character that is not an ASCII letter or digit is
 * dropped and ends a word.
 */
#include "tests/common/CaseName.h"

namespace vkr::test {

std::string CaseName(std::string_view description) {
    std::string name;
    bool wordStart = true;
    for (char c : description) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            wordStart = true;
            continue;
        }
        // Only a lowercase first letter changes, so "3d model" gives "3dModel", because the digit
        // starts that word.
        name.push_back(wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        wordStart = false;
    }
    return name;
}

}  // namespace vkr::test
