#include "platform/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vkr {
namespace {

// Big enough for any double in fixed notation with the decimals asked for.
constexpr int kMaxDecimals = 100;
constexpr size_t kBufferSize = std::numeric_limits<double>::max_exponent10 + kMaxDecimals + 8;

std::string Format(double value, std::chars_format format, int precision) {
    char buffer[kBufferSize];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
}

// For a text from_chars found out of range: whether its magnitude is too
// large (rather than too small). The decimal exponent of its first non-zero
// digit decides.
bool TooLarge(std::string_view digits) {
    long long exponent = 0;
    const size_t e = digits.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view tail = digits.substr(e + 1);
        const bool negative = !tail.empty() && tail.front() == '-';
        if (!tail.empty() && (tail.front() == '-' || tail.front() == '+')) tail.remove_prefix(1);
        for (char c : tail) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
        digits = digits.substr(0, e);
    }
    const size_t point = std::min(digits.find('.'), digits.size());
    const size_t firstDigit = digits.find_first_of("123456789");
    if (firstDigit == std::string_view::npos) return false;
    const long long position = firstDigit < point ? static_cast<long long>(point - firstDigit) - 1
                                                  : -static_cast<long long>(firstDigit - point);
    return exponent + position > 0;
}

}  // namespace

std::string FormatGeneral(double value, int significantDigits) {
    return Format(value, std::chars_format::general, significantDigits);
}

std::string FormatFixed(double value, int decimals) {
    return Format(value, std::chars_format::fixed, std::min(decimals, kMaxDecimals));
}

std::optional<double> ParseDecimal(std::string_view text) {
    // from_chars takes no "+" and no hexadecimal in general format; strtod's
    // "inf" and "nan" are not decimal numbers.
    std::string_view number = text;
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty() || number.find_first_not_of("0123456789+-.eE") != std::string_view::npos ||
        number.front() == '+' || (number.front() == '-' && text.front() == '+')) {
        return std::nullopt;
    }
    double value = 0;
    const char* last = number.data() + number.size();
    const auto [end, error] = std::from_chars(number.data(), last, value, std::chars_format::general);
    if (end != last) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        const bool negative = number.front() == '-';
        const double magnitude = TooLarge(number) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (error != std::errc()) return std::nullopt;
    return value;
}

}  // namespace vkr
