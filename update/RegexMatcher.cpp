// Searches CP936 text with a PCRE2 pattern and answers questions about the matches in CP936 terms.
// Run converts pattern and text to UTF-8. It collects each match, or only the first, as UTF-8 byte
// spans for the whole match and every group, held in one flat list, and records each match's start
// and end as CP936 offsets. Cut turns a span back into CP936 text. The getters and Replace read
// what the last Search stored, and each Search first discards the previous results; public methods
// report failure as false or empty text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "update/RegexMatcher.h"

#include <pcre2.h>

#include <algorithm>
#include <memory>

#include "platform/CodePage.h"
#include "support/TextHelpers.h"

namespace vkr {
namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Gives the length of the UTF-8 character starting at at, judged from its lead byte and never
// reaching past the text's end; a continuation byte counts as one.
size_t Utf8CharLength(std::string_view text, size_t at) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

}  // namespace

// An exception such as running out of memory clears the partial results, so the getters see no
// search.
bool RegexMatcher::Search(std::string_view pattern, std::string_view text, bool caseSensitive, bool multiline,
                          bool global, bool quoteEscape) noexcept {
    try {
        return Run(pattern, text, caseSensitive, multiline, global, quoteEscape);
    } catch (...) {
        Clear();
        return false;
    }
}

// Also resets the conversion cursor of Cp936Offset, which belongs to the old text.
void RegexMatcher::Clear() noexcept {
    searched_ = false;
    groupCount_ = 0;
    matches_.clear();
    spans_.clear();
    convertedUtf8_ = 0;
    convertedCp936_ = 0;
}

bool RegexMatcher::Run(std::string_view pattern, std::string_view text, bool caseSensitive, bool multiline, bool global,
                       bool quoteEscape) {
    Clear();
    // Freed, not just emptied: a long earlier search keeps no memory.
    std::vector<Match>().swap(matches_);
    std::vector<Span>().swap(spans_);
    // The CP936 pattern and text are kept for GetPattern, Replace and PositionOf.
    pattern_ = quoteEscape ? ReplaceQuoteWord(pattern) : std::string(pattern);
    searchedText_ = std::string(text);

    // Matching on UTF-8 keeps double-byte characters whole; \w stays ASCII
    // because PCRE2_UCP is not set.
    const std::string utf8Pattern = Cp936ToUtf8(pattern_);
    utf8Text_ = Cp936ToUtf8(searchedText_);
    uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // Lines end at "\r", "\n" or "\r\n" for the anchors, as texts from Windows do.
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!context) return false;
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()),
                                                                utf8Pattern.size(), options, &error, &errorOffset,
                                                                context.get()));
    // A pattern that does not compile returns false with searched_ still false, so Replace and the
    // getters give nothing.
    if (!code) return false;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!data) return false;
    uint32_t captures = 0;
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
    // Each match stores groupCount_ + 1 spans, whole match first, starting at its firstSpan, so
    // group g of a match sits at spans_[firstSpan + g].
    groupCount_ = captures;

    auto subject = reinterpret_cast<PCRE2_SPTR>(utf8Text_.data());
    size_t start = 0;
    uint32_t flags = 0;
    // The first match checks the subject's UTF-8 (always valid: the
    // conversion made it); checking it again at every match would make a
    // search quadratic in the text's length.
    uint32_t checked = 0;
    // Start may equal the length, so an empty match at the very end is found. For "x*" on "ab",
    // empty matches at 0, 1 and 2 give three matches. Each is followed by a failed non-empty retry
    // and a one-character step.
    while (start <= utf8Text_.size()) {
        int rc = pcre2_match(code.get(), subject, utf8Text_.size(), start, flags | checked, data.get(), nullptr);
        checked = PCRE2_NO_UTF_CHECK;
        if (rc == PCRE2_ERROR_NOMATCH && flags != 0) {
            // The empty match at start cannot be repeated: step over one character.
            if (start >= utf8Text_.size()) break;
            start += Utf8CharLength(utf8Text_, start);
            flags = 0;
            continue;
        }
        // Any other error ends the loop but keeps the matches found so far, and the search still
        // succeeds.
        if (rc < 0) break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        const uint32_t pairs = pcre2_get_ovector_count(data.get());
        Match match;
        match.firstSpan = spans_.size();
        for (uint32_t pair = 0; pair <= groupCount_; ++pair) {
            Span span;
            if (pair < pairs && ovector[2 * pair] != PCRE2_UNSET) span = {ovector[2 * pair], ovector[2 * pair + 1]};
            spans_.push_back(span);
        }
        match.offset = Cp936Offset(ovector[0]);
        // With \K the reported start can lie after the end; max keeps end at or after offset.
        match.end = std::max(match.offset, Cp936Offset(ovector[1]));
        matches_.push_back(match);
        if (!global) break;
        start = ovector[1];
        // After an empty match, the next try is anchored at the same place and must not be empty.
        flags = ovector[0] == ovector[1] ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    }
    searched_ = true;
    return true;
}

// Converts only the UTF-8 bytes since the previous call, so offsets asked in rising order cost
// linear time overall. For "中a" (UTF-8 bytes 3 + 1, CP936 bytes 2 + 1), the UTF-8 offset 3 gives
// 2.
size_t RegexMatcher::Cp936Offset(size_t utf8Offset) {
    if (utf8Offset < convertedUtf8_) {  // a match before the last one (\K): count again from the start
        convertedUtf8_ = 0;
        convertedCp936_ = 0;
    }
    convertedCp936_ +=
        Utf8ToCp936(std::string_view(utf8Text_).substr(convertedUtf8_, utf8Offset - convertedUtf8_)).size();
    convertedUtf8_ = utf8Offset;
    return convertedCp936_;
}

// Spans are UTF-8 byte ranges; the cut is converted back to CP936, and an unset or reversed span
// gives empty text.
std::string RegexMatcher::Cut(const Span& span) const {
    if (span.begin == std::string::npos || span.end < span.begin) return {};
    return Utf8ToCp936(std::string_view(utf8Text_).substr(span.begin, span.end - span.begin));
}

std::string RegexMatcher::GetPattern() const noexcept {
    try {
        return pattern_;
    } catch (...) {
        return {};
    }
}

// Builds CP936 text with every match replaced, copying the text between matches by their CP936
// offsets. It expands $$, $&, $`, $' and $n or $nn; any other "$", and a final "$", stay literal.
// With no matches the text comes back unchanged; without a search, empty.
std::string RegexMatcher::Replace(std::string_view replacement) const noexcept {
    if (!searched_) return {};
    try {
        std::string result;
        size_t copied = 0;
        for (const Match& match : matches_) {
            const size_t groups = groupCount_;
            const Span* spans = &spans_[match.firstSpan];
            // When a match starts before the previous one ended, nothing is copied for the gap.
            result.append(searchedText_, copied, match.offset - std::min(copied, match.offset));
            for (size_t i = 0; i < replacement.size(); ++i) {
                const char c = replacement[i];
                const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
                if (c != '$' || next == '\0') {
                    result += c;
                    continue;
                }
                if (next == '$') {
                    result += '$';
                    ++i;
                    continue;
                }
                if (next == '&') {
                    result += Cut(spans[0]);
                    ++i;
                    continue;
                }
                if (next == '`') {
                    result.append(searchedText_, 0, match.offset);
                    ++i;
                    continue;
                }
                if (next == '\'') {
                    result.append(searchedText_, match.end);
                    ++i;
                    continue;
                }
                if (next >= '0' && next <= '9') {
                    // Two digits when that group exists, else one; "$0" and unknown groups stay literal.
                    const char third = i + 2 < replacement.size() ? replacement[i + 2] : '\0';
                    // With 12 groups "$12" is group 12; with 5 groups it is group 1 followed by
                    // "2".
                    const size_t two = third >= '0' && third <= '9' ? (next - '0') * 10 + (third - '0') : 0;
                    const size_t one = next - '0';
                    if (two >= 1 && two <= groups) {
                        result += Cut(spans[two]);
                        i += 2;
                        continue;
                    }
                    if (one >= 1 && one <= groups) {
                        result += Cut(spans[one]);
                        ++i;
                        continue;
                    }
                }
                result += c;
            }
            // max keeps the copy point from moving back when a match ends before the previous one.
            copied = std::max(copied, match.end);
        }
        result.append(searchedText_, std::min(copied, searchedText_.size()));
        return result;
    } catch (...) {
        return {};
    }
}

int RegexMatcher::GetMatchCount() const noexcept { return static_cast<int>(matches_.size()); }

// Matches are numbered from 1; an index out of range gives null.
const RegexMatcher::Match* RegexMatcher::MatchAt(int matchIndex) const {
    if (matchIndex < 1 || matchIndex > GetMatchCount()) return nullptr;
    return &matches_[matchIndex - 1];
}

// Finds the first occurrence of the value in the CP936 text, starting one byte before the match
// start (from 0 for a match at 0), or -1 when there is none.
int RegexMatcher::PositionOf(const std::string& value, const Match& match) const {
    const size_t from = match.offset > 0 ? match.offset - 1 : 0;
    const size_t at = FindBytes(searchedText_, value, from, false);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::string RegexMatcher::GetMatch(int matchIndex, int* position) const noexcept {
    const Match* match = MatchAt(matchIndex);
    if (!match) return {};
    try {
        std::string value = Cut(spans_[match->firstSpan]);
        if (position) *position = PositionOf(value, *match);
        return value;
    } catch (...) {
        return {};
    }
}

std::string RegexMatcher::GetSubmatch(int matchIndex, int submatchIndex, int* position) const noexcept {
    const Match* match = MatchAt(matchIndex);
    if (!match || submatchIndex < 1 || static_cast<size_t>(submatchIndex) > groupCount_) return {};
    try {
        std::string value = Cut(spans_[match->firstSpan + static_cast<size_t>(submatchIndex)]);
        if (position) *position = PositionOf(value, *match);
        return value;
    } catch (...) {
        return {};
    }
}

// Every match has the same number of groups, so this is the pattern's count, and 0 when nothing
// matched.
int RegexMatcher::GetSubmatchCount() const noexcept { return matches_.empty() ? 0 : static_cast<int>(groupCount_); }

}  // namespace vkr
