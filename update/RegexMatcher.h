#pragma once
// A small regular-expression helper over CP936 texts, in the dialect the
// program's patterns are written for: ECMAScript-like syntax (lazy quantifiers,
// \w = [A-Za-z0-9_], numbered groups), letter case ignored by default, "^" and
// "$" at every line ("\r", "\n" or "\r\n"), all matches collected, and "." never matching "\n".
//
// Matching runs on whole characters (a GBK double-byte character is never
// split); indexes passed in are 1-based. Nothing throws: a rejected pattern,
// or a search that runs out of memory, makes Search return false and every
// reading operation return "" or 0.
//
// A search keeps offsets only, so its memory grows with the text and the
// number of matches, never with their product; texts are cut when read.
//
//   RegexMatcher m;
//   m.Search("<meta.+?charset=[^\\w]?([-\\w]+)", "<meta charset=\"utf-8\">");
//   m.GetSubmatch(1, 1)  => "utf-8"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

class RegexMatcher {
public:
    // quoteEscape: every "#引号" in the pattern stands for a double quote.
    // True when the pattern compiled (also when nothing matched).
    bool Search(std::string_view pattern, std::string_view text, bool caseSensitive = false, bool multiline = true,
                bool global = true, bool quoteEscape = false) noexcept;

    // The pattern of the last Search as given to the engine; "" before any.
    std::string GetPattern() const noexcept;

    // searchedText with every match (the first only when global was off)
    // replaced; "$1".."$99", "$&", "$`", "$'" and "$$" are expanded.
    // A failed or missing Search gives "".
    std::string Replace(std::string_view replacement = {}) const noexcept;

    int GetMatchCount() const noexcept;
    // position (out): 0-based byte offset of the returned text in searchedText,
    // searched from one byte before the match.
    std::string GetMatch(int matchIndex, int* position = nullptr) const noexcept;
    // An unset group reads "".
    std::string GetSubmatch(int matchIndex, int submatchIndex, int* position = nullptr) const noexcept;
    // Groups of the first match; 0 when nothing matched.
    int GetSubmatchCount() const noexcept;

private:
    // Bytes [begin, end) of utf8Text_; begin == npos for a group left unset.
    struct Span {
        size_t begin = std::string::npos;
        size_t end = std::string::npos;
    };
    struct Match {
        size_t offset = 0;     // where the match starts in searchedText_ (CP936 bytes)
        size_t end = 0;        // where it ends there
        size_t firstSpan = 0;  // spans_[firstSpan] is the match, the groups follow
    };

    void Clear() noexcept;
    // Search itself; may throw (std::bad_alloc), which Search turns into false.
    bool Run(std::string_view pattern, std::string_view text, bool caseSensitive, bool multiline, bool global,
             bool quoteEscape);
    // searchedText_'s offset for utf8Offset; offsets asked in ascending order
    // convert only the text between them.
    size_t Cp936Offset(size_t utf8Offset);
    std::string Cut(const Span& span) const;
    const Match* MatchAt(int matchIndex) const;
    int PositionOf(const std::string& value, const Match& match) const;

    std::string pattern_;
    std::string searchedText_;
    std::string utf8Text_;  // searchedText_ in UTF-8, as matched
    bool searched_ = false;
    size_t groupCount_ = 0;
    std::vector<Match> matches_;
    std::vector<Span> spans_;  // 1 + groupCount_ for every match
    size_t convertedUtf8_ = 0;
    size_t convertedCp936_ = 0;
};

}  // namespace vkr
