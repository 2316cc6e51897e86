/*
 * Reads and edits INI text line by line: the text is split into lines with any trailing carriage
 * return dropped, a section is the span from its header to the next header, and a key is matched
 * by the trimmed text before the first '='. Reads stop at the first matching key in the first
 * section whose name matches. Writes rebuild the whole file from the line list, so lines that are
 * not touched keep their text but all end in "\r\n".
 */
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/StringHelpers.h"

namespace vkr {
namespace {

// A final newline gives no empty last line: for "a\nb\n" start reaches 4, the size, and the result
// is "a", "b". An empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "[name]" => name; anything else => nullopt.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after ']' is ignored, so "[Main] ; note" still names Main. The name between the
    // brackets is trimmed, and "[]" gives an empty name.
    return Trim(line.substr(1, close - 1));
}

// "key=value" whose key matches => position of '=', else npos.
size_t KeyMatch(std::string_view line, std::string_view key) {
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return equals;
    // Only the first '=' splits, so a value may hold '='. A line without '=' never matches, which
    // includes headers and most comments.
    return EqualsIgnoreCase(Trim(line.substr(0, equals)), key) ? equals : std::string_view::npos;
}

struct SectionRange {
    size_t header;  // index of the "[section]" line
    size_t end;     // one past its last line
};

std::optional<SectionRange> FindSection(const std::vector<std::string>& lines, std::string_view section) {
    // Only the first header with the name counts; a later section with the same name is never read
    // or written.
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(lines[i]);
        if (!name || !EqualsIgnoreCase(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string content;
    // Every line, the last included, gets "\r\n", so a file that had no final newline gains one.
    for (const auto& line : lines) content += line + "\r\n";
    return content;
}

}  // namespace

std::optional<std::string> ReadProfileString(const std::filesystem::path& file, std::string_view section,
                                             std::string_view key) {
    auto content = ReadWholeFile(file);
    if (!content) return std::nullopt;
    return FindProfileString(*content, section, key);
}

std::optional<std::string> FindProfileString(const std::string& content, std::string_view section,
                                             std::string_view key) {
    auto lines = SplitLines(content);
    auto range = FindSection(lines, section);
    if (!range) return std::nullopt;
    // Keys are looked for only between the header and the next header; the first matching line
    // wins and later duplicates are ignored.
    for (size_t i = range->header + 1; i < range->end; ++i) {
        size_t equals = KeyMatch(lines[i], key);
        if (equals == std::string::npos) continue;
        // Blanks around the value are trimmed before the quotes are checked: for 'key = "a b" '
        // the result is a b.
        std::string_view value = Trim(std::string_view(lines[i]).substr(equals + 1));
        // A value of just '"' is too short to strip. A value of "" becomes empty.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

bool WriteProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value) {
    std::vector<std::string> lines;
    // A missing file starts from no lines, so the write creates it. A present but unreadable file
    // stops the write before anything is written.
    if (PathExists(file)) {
        auto content = ReadWholeFile(file);
        if (!content) return false;  // never replace a file we could not read
        lines = SplitLines(*content);
    }
    // The entry is written with no blanks around '='. The key keeps the letter case passed here,
    // which replaces the case of a matched line.
    std::string entry = std::string(key).append("=").append(value);
    auto range = FindSection(lines, section);
    if (!range) {
        // A missing section is appended at the end of the file with its one key.
        lines.push_back(std::string("[").append(section).append("]"));
        lines.push_back(entry);
        return WriteWholeFile(file, JoinLines(lines));
    }
    for (size_t i = range->header + 1; i < range->end; ++i) {
        if (KeyMatch(lines[i], key) != std::string::npos) {
            // Only the first matching line is replaced; any later duplicates stay.
            lines[i] = entry;
            return WriteWholeFile(file, JoinLines(lines));
        }
    }
    // New key: after the section's last non-blank line, as the profile service does.
    size_t insertAt = range->end;
    while (insertAt > range->header + 1 && Trim(lines[insertAt - 1]).empty()) --insertAt;
    // Trailing blank lines stay after the new entry. With the header at 0, then "a=1", then "",
    // end is 3; insertAt backs up to 2, so the entry lands between "a=1" and the blank line.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    return WriteWholeFile(file, JoinLines(lines));
}

}  // namespace vkr
