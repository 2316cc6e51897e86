#pragma once
// Number text that reads and writes the same under every locale: "." is the
// decimal mark and nothing groups digits, whatever the C library's locale
// (which Qt sets from the environment: under de_DE printf would write
// "37,50" and strtod would stop at the ".").
#include <optional>
#include <string>
#include <string_view>

namespace vkr {

// As printf's "%.<significantDigits>g" writes value in the "C" locale:
// FormatGeneral(0.1 + 0.2, 13) => "0.3", FormatGeneral(1e20, 13) => "1e+20".
std::string FormatGeneral(double value, int significantDigits);
// As printf's "%.<decimals>f" in the "C" locale: FormatFixed(37.5, 2) => "37.50".
std::string FormatFixed(double value, int decimals);
// The whole of text as a decimal number, as strtod reads it in the "C"
// locale: an optional sign, digits with an optional ".", an optional
// exponent. Too large a magnitude gives an infinity, too small a zero.
// std::nullopt for anything else (blanks, "inf", "nan", hexadecimal, "1,5").
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace vkr
