#include <gtest/gtest.h>

#include "support/JsonDocument.h"
#include "tests/common/CommaDecimalLocale.h"

namespace vkr {
namespace {

// Under a comma-decimal C library locale (Qt sets it from the environment),
// numbers still go into and come out of documents with a decimal point.
TEST(JsonNumberLocale, CommaDecimalLocaleChangesNoNumberText) {
    test::CommaDecimalLocale german;
    if (!german.active()) GTEST_SKIP() << test::CommaDecimalLocale::kSkipReason;
    JsonDocument document;
    ASSERT_TRUE(document.Parse(R"({"number":2.5,"text":"2.5","big":1e300})"));
    EXPECT_EQ(document.GetNumber("number"), 2.5);
    EXPECT_EQ(document.GetNumber("text"), 2.5) << "a numeric text is read with a point";
    EXPECT_EQ(document.GetText("number"), "2.5");
    EXPECT_EQ(document.GetText("big"), "1e+300");
    ASSERT_TRUE(document.SetNumber("stored", 1.5));
    EXPECT_EQ(document.GetJson("stored"), "1.5");
    EXPECT_EQ(document.GetNumber("stored"), 1.5);
}

}  // namespace
}  // namespace vkr
