/*
 * Finds and cuts byte ranges in a text. FindBytes searches from a 0-based offset, either exactly
 * or with ASCII letters folded by LowerAscii. TextBefore and TextBetween turn their 1-based start
 * into that offset with StartIndex and slice the text around the hits. TextBetween first rewrites
 * the quote word in both delimiters, so the length it skips past the left one is that of the
 * rewritten text.
 */
#include "support/TextHelpers.h"

#include <algorithm>

#include "platform/StringHelpers.h"

namespace vkr {
namespace {

// Start 1, 0 and -5 all give offset 0; start 3 gives 2.
size_t StartIndex(int start) { return start < 1 ? 0 : static_cast<size_t>(start - 1); }

}  // namespace

std::string ReplaceQuoteWord(std::string_view text) {
    std::string result(text);
    ReplaceAll(result, kQuoteWord, "\"");
    return result;
}

size_t FindBytes(std::string_view text, std::string_view needle, size_t from, bool ignoreCase) {
    // A from equal to the size is still searched, so an empty needle matches at the end; only a
    // from past the end finds nothing.
    if (from > text.size()) return std::string_view::npos;
    if (!ignoreCase) return text.find(needle, from);
    auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
    // For an empty needle std::search returns its starting point, so the result is from itself;
    // only a non-empty needle can run to the end unmatched.
    if (it == text.end() && !needle.empty()) return std::string_view::npos;
    return static_cast<size_t>(it - text.begin());
}

std::string TextBefore(std::string_view text, std::string_view separator, int start, bool ignoreCase) {
    size_t at = FindBytes(text, separator, StartIndex(start), ignoreCase);
    if (at == std::string_view::npos) return {};
    return std::string(text.substr(0, at));
}

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right, int start,
                        bool ignoreCase) {
    const std::string leftText = ReplaceQuoteWord(left);
    const std::string rightText = ReplaceQuoteWord(right);
    size_t leftAt = FindBytes(text, leftText, StartIndex(start), ignoreCase);
    if (leftAt == std::string_view::npos) return {};
    // The right delimiter is searched only after the whole left one: for "a[b]c" with "[" and "]",
    // left is at 1, the value starts at 2, right is at 3, and the result is "b". When left and
    // right are equal, the next occurrence closes the value.
    size_t valueStart = leftAt + leftText.size();
    size_t rightAt = FindBytes(text, rightText, valueStart, ignoreCase);
    if (rightAt == std::string_view::npos) return {};
    return std::string(text.substr(valueStart, rightAt - valueStart));
}

}  // namespace vkr
