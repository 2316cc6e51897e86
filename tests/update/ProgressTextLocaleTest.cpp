#include <gtest/gtest.h>

#include "tests/common/CommaDecimalLocale.h"
#include "update/DownloadRun.h"

namespace vkr {
namespace {

// The Download window's figures under a comma-decimal C library locale (Qt
// sets it from the environment) keep their decimal point.
TEST(ProgressTextLocale, CommaDecimalLocaleKeepsThePoint) {
    test::CommaDecimalLocale german;
    if (!german.active()) GTEST_SKIP() << test::CommaDecimalLocale::kSkipReason;
    EXPECT_EQ(DownloadRun::ProgressText(1000, 375), "37.50%");
    EXPECT_TRUE(DownloadRun::ProgressText(0, 1536).ends_with(" 1.50 KB")) << "size unknown: kilobytes so far";
}

}  // namespace
}  // namespace vkr
