/*
 * Table-driven checks of cookie merging and of collecting cookies from Set-Cookie header lines.
 * Each MergeCase runs MergeCookies on copies of its two strings and checks three things: the
 * returned text, the old string afterwards (which must equal the result) and the new string
 * afterwards, with its spaces removed.
 */
#include "update/Cookies.h"

#include <gtest/gtest.h>

namespace vkr {
namespace {

struct MergeCase {
    const char* name;
    std::string oldCookies;
    std::string newCookies;
    std::string merged;
    std::string newAfter;  // newCookies on return (spaces removed)
};

class CookieMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(CookieMerge, MergesIntoOldAndReturns) {
    const MergeCase& c = GetParam();
    std::string oldCookies = c.oldCookies;
    std::string newCookies = c.newCookies;
    // Working on copies shows that MergeCookies writes its result back into oldCookies and strips
    // spaces from newCookies in place.
    EXPECT_EQ(MergeCookies(oldCookies, newCookies), c.merged);
    EXPECT_EQ(oldCookies, c.merged);
    EXPECT_EQ(newCookies, c.newAfter);
}

// In these cases new pairs come first and replace old ones of the same case-sensitive name. Pairs
// valued deleted are dropped, as are exact repeats and the empty item after a trailing ';'. Merged
// items are joined with "; ", e.g. old "a=0; c=3" and new "a=1; b=deleted" give "a=1; c=3".
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieMerge,
    testing::Values(MergeCase{"NewWinsDeletedDropped", "a=0; c=3", "a=1; b=deleted", "a=1; c=3", "a=1;b=deleted"},
                    MergeCase{"SpacesInsideValuesRemoved", "s=x y", "", "s=xy", ""},
                    MergeCase{"BothEmpty", "", "", "", ""}, MergeCase{"OnlyOld", "a=1;b=2", "", "a=1; b=2", ""},
                    MergeCase{"NamesAreCaseSensitive", "A=1", "a=2", "a=2; A=1", "a=2"},
                    MergeCase{"ExactRepeatsRemoved", "", "a=1; a=1; b=2", "a=1; b=2", "a=1;a=1;b=2"},
                    MergeCase{"TrailingSeparatorLeavesNoEmptyItem", "a=1;", "b=2;", "b=2; a=1", "b=2;"}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

struct HeaderCase {
    const char* name;
    std::string headers;
    std::string cookies;
};

class SetCookieLines : public testing::TestWithParam<HeaderCase> {};

// ResponseCookies keeps only the name=value part of each Set-Cookie line and joins the parts with
// "; ".
TEST_P(SetCookieLines, CollectsNameValuePairs) { EXPECT_EQ(ResponseCookies(GetParam().headers), GetParam().cookies); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SetCookieLines,
    testing::Values(HeaderCase{"AttributesDropped",
                               "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\nSet-Cookie: b=2\r\n\r\n",
                               "a=1; b=2"},
                    HeaderCase{"NoSetCookie", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
                    // Only the exact header name counts, as the routines always did.
                    HeaderCase{"OtherCaseIgnored", "HTTP/1.1 200 OK\r\nset-cookie: a=1\r\n\r\n", ""}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vkr
