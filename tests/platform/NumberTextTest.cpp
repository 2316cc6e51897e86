/*
 * Pins the text forms of numbers to those of the C locale. kWritten pairs values with their %.13g
 * and %.2f forms. kRead pairs texts with the value ParseDecimal gives, or nullopt where it rejects
 * the text. The same tables run once as they are and once under a comma-decimal locale, which must
 * change no result.
 */
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "tests/common/CommaDecimalLocale.h"

namespace vkr {
namespace {

struct Written {
    double value;
    std::string general13;  // as "%.13g" in the "C" locale
    std::string fixed2;     // as "%.2f"
};

const Written kWritten[] = {
    {1.5, "1.5", "1.50"},
    {37.5, "37.5", "37.50"},
    {-0.125, "-0.125", "-0.12"},  // exactly half: to even, as printf does
    {1234567890123.0, "1234567890123", "1234567890123.00"},
    {12345678901234.0, "1.234567890123e+13", "12345678901234.00"},
    {0.1 + 0.2, "0.3", "0.30"},
    {1e-7, "1e-07", "0.00"},
    {0, "0", "0.00"},
};

struct Read {
    std::string text;
    std::optional<double> value;
};

// Overflow reads as a signed infinity and underflow as zero, rather than failing. A comma, doubled
// signs, a bare exponent, leading space, inf, nan and hexadecimal are all rejected.
const Read kRead[] = {
    {"2.5", 2.5},
    {"-2.5", -2.5},
    {"+2.5", 2.5},
    {".5", 0.5},
    {"5.", 5.0},
    {"1e3", 1000.0},
    {"1E-2", 0.01},
    {"1e999", std::numeric_limits<double>::infinity()},
    {"-1e999", -std::numeric_limits<double>::infinity()},
    {"1e-999", 0.0},
    {"0.0000000000000000000000000000001e-400", 0.0},
    {"2,5", std::nullopt},
    {"+-1", std::nullopt},
    {"--1", std::nullopt},
    {"1e", std::nullopt},
    {"", std::nullopt},
    {"-", std::nullopt},
    {" 1", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"0x10", std::nullopt},
};

void ExpectTheCLocaleForms() {
    for (const Written& w : kWritten) {
        EXPECT_EQ(FormatGeneral(w.value, 13), w.general13) << w.value;
        EXPECT_EQ(FormatFixed(w.value, 2), w.fixed2) << w.value;
    }
    for (const Read& r : kRead) EXPECT_EQ(ParseDecimal(r.text), r.value) << '"' << r.text << '"';
}

TEST(NumberText, WritesAndReadsTheCLocaleForms) { ExpectTheCLocaleForms(); }

// Qt sets the C library's locale from the environment: under de_DE, printf
// writes "37,50" and strtod stops at the ".".
TEST(NumberText, CommaDecimalLocaleChangesNothing) {
    test::CommaDecimalLocale german;
    if (!german.active()) GTEST_SKIP() << test::CommaDecimalLocale::kSkipReason;
    ExpectTheCLocaleForms();
}

}  // namespace
}  // namespace vkr
