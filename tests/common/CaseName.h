#pragma once
// Readable names for parameterised cases, so ctest and --gtest_filter can
// pick one: the case's own description in CamelCase, letters and digits only.
//   INSTANTIATE_TEST_SUITE_P(Cases, Suite, testing::Values(...), test::NameFromDescription());
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vkr::test {

// "fresh folder with a Log folder" => "FreshFolderWithALogFolder"
std::string CaseName(std::string_view description);

// A name generator for cases that have a `name` member.
struct NameFromDescription {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return CaseName(info.param.name);
    }
};

}  // namespace vkr::test
