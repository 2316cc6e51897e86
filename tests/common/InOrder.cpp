/*
 * Checks the parts' order by searching for each one from just past the previous match.
 */
#include "tests/common/InOrder.h"

namespace vkr::test {

testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "\"" << part << "\" not found after offset " << at << " in:\n"
                                               << text;
        // Parts may not overlap: in "abc", "ab" then "bc" fails, because "bc" is sought from
        // offset 2.
        at = found + part.size();
    }
    return testing::AssertionSuccess();
}

}  // namespace vkr::test
